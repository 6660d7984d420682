// The window system going away under the window host.
#pragma once

namespace platform {

// Undoes what was done to the terminal, as a signal handler may: the window
// sits below the terminal, so its owner hands this in.
using RestoreTerminal = void (*)();

// From now on, losing the connection to the X display (the server ends, or
// the connection is killed) ends the program as a fault does: the terminal
// restored by `restore_terminal` (when not null), one line naming the display
// on standard error, status 255. Left to itself, Xlib writes several lines
// and exits with status 1, with the terminal still in raw input.
void end_program_when_display_lost(RestoreTerminal restore_terminal);

}  // namespace platform
