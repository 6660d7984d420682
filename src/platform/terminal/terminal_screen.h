// The terminal the program runs in, taken to show pictures: by the player's
// terminal host and by the terminal view alike. Taking it installs the
// handlers that restore it, switches input to raw and enters the alternate
// screen; giving it back undoes all of that.
#pragma once

#include <memory>
#include <string>

#include "base/clock.h"
#include "platform/terminal/graphics_detection.h"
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
  // is decided here, once, from COLORTERM. Unless `choice` is half blocks,
  // or a multiplexer stands between (see graphics_detection.h), the terminal
  // is asked what it shows, and its answers waited for (a second at most):
  // the keys typed meanwhile are kept for take_early_input(). Keys and
  // answers are read from the controlling terminal, never standard input.
  static std::unique_ptr<TerminalScreen> open(
      graphics::GraphicsChoice choice = graphics::GraphicsChoice::Blocks);

  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  // Gives the terminal back as it was found.
  ~TerminalScreen();

  ColourMode colour_mode() const { return colour_mode_; }

  // How pictures are drawn: half blocks unless the terminal said it shows
  // pixels (or they were forced) and the size of its cells in pixels is known.
  graphics::GraphicsMode graphics_mode() const { return graphics_mode_; }
  const graphics::TerminalAnswers& answers() const { return answers_; }
  // One cell in pixels, as found when the terminal was taken (0 x 0 for half
  // blocks): a resize changes the cells' number, not their size.
  graphics::PixelSize cell_pixels() const { return cell_pixels_; }
  // The largest image the terminal takes, 0 on a side with no limit but the
  // screen's.
  graphics::PixelSize largest_image() const { return largest_image_; }

  // Whether the terminal was asked: its answers may then come late, among
  // the keys, which input_filter() throws away.
  bool asked() const { return asked_; }
  // The keys typed while the answers were awaited, answers taken out, to be
  // read before anything read after; taken once.
  std::string take_early_input() { return std::move(early_input_); }
  // The terminal's one tokenizer, still sorting answers from keys, through
  // which every later read goes (an incomplete sequence may be kept in it).
  graphics::GraphicsDetection& input_filter() { return detection_; }

  // The terminal's size now; the classic 80 x 24 when it reports none.
  TerminalSize size() const;

  // Bytes to send on every way out, signals included, before the screen is
  // given back (kitty's image, which outlives the alternate screen).
  void set_exit_bytes(const std::string& bytes);

  // Writes to the terminal; false when the terminal took the bytes only in
  // part (see tty::write_to_terminal), which leaves the screen unknown.
  bool write(const std::string& bytes);

  // Sleeps until the next tick of a steady 60 Hz clock, started when the
  // terminal was taken.
  void wait_for_tick();

 private:
  explicit TerminalScreen(ColourMode colour_mode);
  void detect(graphics::GraphicsChoice choice);

  ColourMode colour_mode_;
  graphics::GraphicsMode graphics_mode_ = graphics::GraphicsMode::Blocks;
  graphics::TerminalAnswers answers_;
  graphics::PixelSize cell_pixels_;
  graphics::PixelSize largest_image_;
  bool asked_ = false;
  std::string early_input_;
  graphics::GraphicsDetection detection_{false, 0};
  base::SteadyNanoseconds next_tick_ns_ = 0;
};

}  // namespace platform
