// The one way the system stops on a fault.
#pragma once

namespace fli {

// Thrown to end the program with `status` once its message is written; the
// entry point returns the status, so tests and tools can run the system in
// process and stay in control.
struct ProgramExit {
  int status;
};

// Restores the video mode if graphics is on, writes the message to the
// standard error stream, and ends the program with status 255.
[[noreturn]] void fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fli
