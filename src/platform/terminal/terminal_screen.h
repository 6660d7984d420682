// The terminal the program runs in, taken to show pictures: by the player's
// terminal host and by the terminal view alike. Taking it installs the
// handlers that restore it, switches input to raw and enters the alternate
// screen; giving it back undoes all of that.
#pragma once

#include <memory>
#include <string>

#include "base/clock.h"
#include "platform/terminal/terminal_colours.h"

namespace platform {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

class TerminalScreen {
 public:
  // Takes the terminal on standard output, or returns nullptr when there is
  // none that takes escape sequences (TERM unset or "dumb"). Its colour mode
  // is decided here, once, from COLORTERM.
  static std::unique_ptr<TerminalScreen> open();

  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  // Gives the terminal back as it was found.
  ~TerminalScreen();

  ColourMode colour_mode() const { return colour_mode_; }

  // The terminal's size now; the classic 80 x 24 when it reports none.
  TerminalSize size() const;

  // Writes to the terminal; false when the terminal took the bytes only in
  // part (see tty::write_to_terminal), which leaves the screen unknown.
  bool write(const std::string& bytes);

  // Sleeps until the next tick of a steady 60 Hz clock, started when the
  // terminal was taken.
  void wait_for_tick();

 private:
  explicit TerminalScreen(ColourMode colour_mode);

  ColourMode colour_mode_;
  base::SteadyNanoseconds next_tick_ns_ = 0;
};

}  // namespace platform
