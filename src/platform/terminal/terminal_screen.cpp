#include "platform/terminal/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/terminal/sequences.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

using sequences::ENTER_SCREEN;
// An update left open by a write cut short is ended by tty, once.
using sequences::LEAVE_SCREEN;

constexpr base::SteadyNanoseconds TICK_INTERVAL_NS = base::NANOSECONDS_PER_SECOND / 60;

// A terminal that reports no size is drawn as the classic one.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;

// A terminal forced to show pixels that tells nothing of its cells' size is
// taken to have cells of this many pixels, a common size for a 10-point font.
constexpr graphics::PixelSize ASSUMED_CELL_PIXELS{10, 20};

// A terminal that names no type, or calls itself dumb, takes no escape
// sequences: it could show no picture.
bool terminal_takes_escapes() {
  const char* type = std::getenv("TERM");
  return type && *type && std::strcmp(type, "dumb") != 0;
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::open(graphics::GraphicsChoice choice) {
  if (!::isatty(STDOUT_FILENO) || !terminal_takes_escapes()) return nullptr;
  // Made first, so that anything failing after the terminal is taken gives
  // it back as this is destroyed.
  std::unique_ptr<TerminalScreen> screen(new TerminalScreen(colour_mode_from_environment()));
  tty::set_screen_sequences(LEAVE_SCREEN, ENTER_SCREEN);
  // The handlers that restore the terminal stand before the alternate screen
  // is entered, so that no signal can leave the user on it.
  tty::enter_raw_input();
  tty::write_to_terminal(ENTER_SCREEN);
  screen->detect(choice);
  return screen;
}

void TerminalScreen::detect(graphics::GraphicsChoice choice) {
  const bool multiplexer =
      graphics::inside_multiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
  asked_ = graphics::should_query(choice, multiplexer) && tty::has_input();
  if (asked_) {
    detection_ = graphics::GraphicsDetection(true, base::steady_now_ns());
    tty::write_to_terminal(graphics::graphics_query());
    std::string read;
    while (!detection_.done()) {
      const base::SteadyNanoseconds wait_ns =
          std::max<base::SteadyNanoseconds>(detection_.next_deadline_ns() - base::steady_now_ns(), 1);
      read.clear();
      const tty::Input input = tty::read_input(read, wait_ns);
      if (input == tty::Input::Ended) break;
      if (!read.empty()) detection_.feed(read, base::steady_now_ns(), early_input_);
      detection_.wait_over(base::steady_now_ns(), early_input_);
    }
    answers_ = detection_.answers();
  }
  graphics_mode_ = graphics::choose_graphics(answers_, choice, multiplexer);
  if (graphics_mode_ == graphics::GraphicsMode::Blocks) return;
  winsize window{};
  graphics::PixelSize system_area;
  int columns = 0, rows = 0;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    system_area = {window.ws_xpixel, window.ws_ypixel};
    columns = window.ws_col;
    rows = window.ws_row;
  }
  // A terminal that claims more than it can be is not believed: pixels are
  // fitted only to a text area and cells within bounds.
  if (!graphics::text_area_believable(columns, rows)) {
    graphics_mode_ = graphics::GraphicsMode::Blocks;
    return;
  }
  cell_pixels_ = graphics::cell_size(answers_, columns, rows, system_area);
  if (cell_pixels_.known() && !graphics::cell_believable(cell_pixels_)) {
    graphics_mode_ = graphics::GraphicsMode::Blocks;
    cell_pixels_ = {};
    return;
  }
  if (!cell_pixels_.known()) {
    // Pixels of an unknown size cannot be fitted: half blocks, unless pixels
    // were asked for by name.
    if (choice == graphics::GraphicsChoice::Automatic) {
      graphics_mode_ = graphics::GraphicsMode::Blocks;
      return;
    }
    cell_pixels_ = ASSUMED_CELL_PIXELS;
  }
  // xterm gives the window's own size as its largest image, and lets it grow
  // with the window: a limit as large as the screen is no limit of its own.
  // Both sides are within bounds here, so their products fit an int.
  const graphics::PixelSize largest = answers_.graphics_size;
  if (largest.width < columns * cell_pixels_.width) largest_image_.width = largest.width;
  if (largest.height < rows * cell_pixels_.height) largest_image_.height = largest.height;
}

TerminalScreen::TerminalScreen(ColourMode colour_mode)
    : colour_mode_(colour_mode), next_tick_ns_(base::steady_now_ns()) {}

TerminalScreen::~TerminalScreen() { tty::leave_raw_input(); }

TerminalSize TerminalScreen::size() const {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      graphics::text_area_believable(size.ws_col, size.ws_row)) {
    return {size.ws_col, size.ws_row};
  }
  return {DEFAULT_COLUMNS, DEFAULT_ROWS};
}

// Every frame is one write, an update's start and end both in it: an update
// is left open only by a write cut short, and is then ended on the way out.
void TerminalScreen::set_exit_bytes(const std::string& bytes) {
  tty::set_screen_sequences(bytes + LEAVE_SCREEN, ENTER_SCREEN);
}

bool TerminalScreen::write(const std::string& bytes) {
  const bool update = std::string_view(bytes).starts_with(sequences::BEGIN_UPDATE);
  if (update) tty::set_update_open(true);
  const bool whole = tty::write_to_terminal(bytes);
  if (update && whole) tty::set_update_open(false);
  return whole;
}

// A screen that fell more than a tick behind (a slow terminal, a stop) starts
// the clock afresh rather than rushing through the ticks it missed.
void TerminalScreen::wait_for_tick() {
  next_tick_ns_ += TICK_INTERVAL_NS;
  const base::SteadyNanoseconds now_ns = base::steady_now_ns();
  if (now_ns - next_tick_ns_ > TICK_INTERVAL_NS) {
    next_tick_ns_ = now_ns;
    return;
  }
  base::sleep_until_ns(next_tick_ns_);
}

}  // namespace platform
