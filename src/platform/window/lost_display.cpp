#include "platform/window/lost_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

// The status of a fault.
constexpr int FAULT_STATUS = 255;

RestoreTerminal restore_terminal_before_exit = nullptr;

Display* watched_display = nullptr;
XID watched_window = 0;
bool watched_window_destroyed = false;
XErrorHandler error_handler_before = nullptr;

// The last windows not known to be ours that errors said are not there: one
// of them may turn out to be ours once its id is known.
constexpr std::size_t MISSING_WINDOWS = 16;
XID missing_windows[MISSING_WINDOWS] = {};
std::size_t missing_next = 0;

bool missing(XID window) {
  return std::find(std::begin(missing_windows), std::end(missing_windows), window) !=
         std::end(missing_windows);
}

// Appends `text` to the message at `length`, cut at its end.
void append(char (&message)[256], std::size_t& length, const char* text) {
  const std::size_t count = std::min(std::strlen(text), sizeof message - length);
  std::memcpy(message + length, text, count);
  length += count;
}

// Called by Xlib, from inside the call that found the connection gone. It
// must not return (Xlib would exit with its own status) nor call back into
// Xlib or SDL, so it does only what a signal handler may do.
int on_display_lost(Display* display) {
  if (restore_terminal_before_exit) restore_terminal_before_exit();
  char message[256];
  std::size_t length = 0;
  append(message, length, "\n Display ");
  const char* name = DisplayString(display);
  append(message, length, name ? name : "");
  append(message, length, " lost");
  for (std::size_t written = 0; written < length;) {
    const ssize_t result = ::write(STDERR_FILENO, message + written, length - written);
    if (result <= 0) break;
    written += static_cast<std::size_t>(result);
  }
  ::_exit(FAULT_STATUS);
}

// Called by Xlib for an error the server sent. A request on a window that no
// longer exists fails with BadWindow, or BadDrawable, or an extension's own
// error for a bad drawable; once that has happened to ours, the
// requests still made on it (drawing, presenting, destroying it) fail as well,
// in whatever words, and are of no interest.
int on_error(Display* display, XErrorEvent* error) {
  // Extensions (GLX, for one) number their own errors from 128: a bad
  // drawable among them.
  constexpr unsigned char FIRST_EXTENSION_ERROR = 128;
  const bool not_there = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (watched_window != 0 && error->resourceid == watched_window &&
      (not_there || error->error_code >= FIRST_EXTENSION_ERROR)) {
    watched_window_destroyed = true;
    return 0;
  }
  // What is still done for a window that is gone (drawing, presenting,
  // destroying it) fails as well, in whatever words, on whatever resource.
  if (watched_window_destroyed) return 0;
  if (error->resourceid != 0 && (not_there || missing(error->resourceid))) {
    if (!missing(error->resourceid)) {
      missing_windows[missing_next] = error->resourceid;
      missing_next = (missing_next + 1) % MISSING_WINDOWS;
    }
    return 0;
  }
  return error_handler_before ? error_handler_before(display, error) : 0;
}

}  // namespace

void treat_destroyed_windows_as_closed() {
  const XErrorHandler before = XSetErrorHandler(on_error);
  if (before != on_error) error_handler_before = before;
}

void forget_windows() {
  watched_display = nullptr;
  watched_window = 0;
  watched_window_destroyed = false;
  std::fill(std::begin(missing_windows), std::end(missing_windows), XID{0});
}

void watch_window(void* x_display, unsigned long x_window) {
  watched_display = static_cast<Display*>(x_display);
  watched_window = x_window;
  if (missing(x_window)) watched_window_destroyed = true;
}

bool window_destroyed() { return watched_window_destroyed; }

void window_gone_for_good() {
  if (watched_display) XSync(watched_display, False);
  watched_display = nullptr;
}

void end_program_when_display_lost(RestoreTerminal restore_terminal) {
  restore_terminal_before_exit = restore_terminal;
  XSetIOErrorHandler(on_display_lost);
}

}  // namespace platform
