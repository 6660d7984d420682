// What the program undoes when a signal ends or stops it: the temporary files
// it is writing, the terminal's modes, the screen and picture it drew there.
// One list for the whole process, and the only handlers it installs, once, at
// the start of main.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE undo every entry, then end the
// program by the same signal, so that its parent sees how it ended. SIGTSTP
// undoes the entries that have a stop of their own (the terminal), stops, and
// redoes them on continuing. SIGWINCH is noted for take_terminal_resized(). A
// signal ignored when the program starts stays ignored: nohup, and shells
// that start a job in the background without job control, rely on it.
//
// Entries are added and forgotten from any thread. The handlers read the list
// without allocating or locking; it grows when full, and an entry it cannot
// hold is refused with a reason, never dropped.
#pragma once

#include <string>

#include "base/result.h"

namespace base {

// Installs the handlers. Call once, first thing in main.
void install_signal_handlers();

// What an entry does. Each function must be async-signal-safe.
struct SignalUndo {
  void (*on_end)() = nullptr;       // before the program ends by a signal
  void (*on_stop)() = nullptr;      // before a stop (SIGTSTP); none: nothing
  void (*on_continue)() = nullptr;  // once continued after that stop
};

// Adds `path` as a file to remove before the program ends by a signal.
// Returns the entry's number; refused when the name is longer than a path may
// be or memory for a larger list runs out.
Result<int> remove_on_signal(const std::string& path);

// Adds `undo`. Returns the entry's number; refused when memory for a larger
// list runs out.
Result<int> undo_on_signal(const SignalUndo& undo);

// The entry is done with (its file renamed or removed, the terminal given
// back). -1 is none.
void forget_on_signal(int entry);

// Does every entry's end at once, as the handlers do: for a way out that
// skips the program's own clean-up (an uncaught failure). Async-signal-safe.
void undo_everything_now();

// True once after the terminal was resized (SIGWINCH).
bool take_terminal_resized();

// While one of these stands, SIGINT asks the program to stop instead of
// ending it: take_interrupt() says it was asked (once). A second SIGINT that
// comes before the first was taken ends the program as usual, for a program
// that is not asking.
class InterruptAsRequest {
 public:
  InterruptAsRequest();
  ~InterruptAsRequest();
  InterruptAsRequest(const InterruptAsRequest&) = delete;
  InterruptAsRequest& operator=(const InterruptAsRequest&) = delete;
};
bool take_interrupt();

}  // namespace base
