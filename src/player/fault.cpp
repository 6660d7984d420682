/*
 * Delivers a printf-style message to a kept string or standard error, then throws, so that the
 * stack unwinds to whoever catches the exit status.
 */
#include "player/fault.h"

#include <cstdarg>
#include <cstdio>

#include "display/screen.h"

namespace fli {

std::string* fault_message_kept = nullptr;

void fault(const char* format, ...) {
  if (graphics_on()) restore_video();
  std::va_list arguments;
  va_start(arguments, format);
  if (fault_message_kept) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // One byte over the measured length holds vsnprintf's terminating null, which pop_back drops:
    // 5 characters take 6 bytes, then 5.
    fault_message_kept->assign(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(fault_message_kept->data(), fault_message_kept->size(), format, arguments);
    fault_message_kept->pop_back();
  } else {
    std::vfprintf(stderr, format, arguments);
    std::fflush(stderr);
  }
  va_end(arguments);
  throw ProgramExit{255};
}

}  // namespace fli
