/*
 * Reports a fatal fault and leaves by throwing ProgramExit, so the stack unwinds to whoever
 * catches it.
 */
#include "fli/fault.h"

#include <cstdarg>
#include <cstdio>

#include "display/screen.h"

namespace fli {

void fault(const char* format, ...) {
  if (graphics_on()) restore_video();
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fflush(stderr);
  throw ProgramExit{255};
}

}  // namespace fli
