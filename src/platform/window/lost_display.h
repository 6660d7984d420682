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

// From now on, before any window is made, the errors Xlib reports on a
// window of ours once another client has destroyed it (as `xdotool
// windowclose` does) are taken as the window being closed: window_destroyed()
// says so, and nothing is written. Left to itself, Xlib writes several lines
// and exits with status 1. SDL makes requests on a window before its id is
// known here (SDL may even make it anew), and on other clients' windows,
// which may be gone by then: an error that says a window or drawable is not
// there, on a window not known to be ours, is kept in mind and taken as
// well. Other errors go to the handler that was there before.
void treat_destroyed_windows_as_closed();
// A window is about to be made: none is ours, none destroyed.
void forget_windows();
// `x_window` of `x_display` (the window's Display) is ours; called again when
// SDL has made it anew. A window of ours destroyed by another client stays
// closed.
void watch_window(void* x_display, unsigned long x_window);
bool window_destroyed();
// Our window has been destroyed by us: the errors its destruction may still
// bring are taken now, before the display is closed (SDL puts back Xlib's
// own handler first).
void window_gone_for_good();

}  // namespace platform
