/*
 * Turns an input name into a close-on-exec descriptor that the caller must close.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace base {

int open_input(const std::string& path) {
  if (is_standard_input(path)) return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace base
