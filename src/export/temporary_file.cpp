#include "export/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace exporter {

int create_temporary_beside(const std::string& path, std::string& temporary) {
  const std::filesystem::path target(path);
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  temporary = (target.parent_path() / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return -1;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, static_cast<mode_t>(0666 & ~mask)) != 0) {
    const int error = errno;
    ::close(fd);
    std::remove(temporary.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace exporter
