// The one way the system stops on a fault.
#pragma once

#include <string>

namespace fli {

// Thrown to end the program with `status` once its message is written; the
// entry point returns the status, so tests and tools can run the system in
// process and stay in control.
struct ProgramExit {
  int status;
};

// Restores the video mode if graphics is on, writes the message to the
// standard error stream (or keeps it in fault_message_kept), and ends the
// program with status 255.
[[noreturn]] void fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// When not null, fault() keeps its message here instead of writing it, so
// that a tool running the system unattended can report it in its own form.
// The player leaves it null and writes its messages as they are.
extern std::string* fault_message_kept;

}  // namespace fli
