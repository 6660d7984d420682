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

// From now on, the errors Xlib reports on `x_window` once it has been
// destroyed by another client (as `xdotool windowclose` does) are taken as
// the window being closed: window_destroyed() says so, and nothing is
// written. Left to itself, Xlib writes several lines and exits with status 1.
// Other errors go to the handler that was there before.
// `x_display` is the window's Display.
void treat_destroyed_window_as_closed(void* x_display, unsigned long x_window);
bool window_destroyed();
// Our window has been destroyed by us: the errors its destruction may still
// bring are taken now, before the display is closed (SDL puts back Xlib's
// own handler first).
void window_gone_for_good();

}  // namespace platform
