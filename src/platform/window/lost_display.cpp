#include "platform/window/lost_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The status of a fault.
constexpr int FAULT_STATUS = 255;

RestoreTerminal restore_terminal_before_exit = nullptr;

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

}  // namespace

void end_program_when_display_lost(RestoreTerminal restore_terminal) {
  restore_terminal_before_exit = restore_terminal;
  XSetIOErrorHandler(on_display_lost);
}

}  // namespace platform
