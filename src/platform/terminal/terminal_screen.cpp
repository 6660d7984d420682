#include "platform/terminal/terminal_screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/terminal/kitty.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

// Alternate screen, hidden cursor, and no automatic wrap so that a cell written
// in the last column never scrolls the screen.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Ends a synchronized update cut short by a signal, then undoes the above.
constexpr char RESTORE_SEQUENCE[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr base::SteadyNanoseconds TICK_INTERVAL_NS = base::NANOSECONDS_PER_SECOND / 60;

// A terminal that reports no size is drawn as the classic one.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;

// A terminal forced to show pixels that tells nothing of its cells' size is
// taken to have cells of this many pixels, a common size for a 10-point font.
constexpr graphics::PixelSize ASSUMED_CELL_PIXELS{10, 20};

constexpr std::size_t ANSWER_BYTES_PER_READ = 4096;

// A terminal that names no type, or calls itself dumb, takes no escape
// sequences: it could show no picture.
bool terminal_takes_escapes() {
  const char* type = std::getenv("TERM");
  return type && *type && std::strcmp(type, "dumb") != 0;
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::open(graphics::GraphicsChoice choice) {
  if (!::isatty(STDOUT_FILENO) || !terminal_takes_escapes()) return nullptr;
  tty::set_screen_sequences(RESTORE_SEQUENCE, ENTER_SEQUENCE);
  // The handlers that restore the terminal stand before the alternate screen
  // is entered, so that no signal can leave the user on it.
  tty::enter_raw_input();
  tty::write_to_terminal(ENTER_SEQUENCE);
  std::unique_ptr<TerminalScreen> screen(new TerminalScreen(colour_mode_from_environment()));
  screen->detect(choice);
  // The kitty image outlives the alternate screen unless deleted: every way
  // out deletes it first, signals included.
  if (screen->graphics_mode_ == graphics::GraphicsMode::Kitty)
    tty::set_screen_sequences(graphics::KittyEncoder().delete_image() + RESTORE_SEQUENCE, ENTER_SEQUENCE);
  return screen;
}

void TerminalScreen::detect(graphics::GraphicsChoice choice) {
  const bool multiplexer =
      graphics::inside_multiplexer(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
  asked_ = graphics::should_query(choice, multiplexer) && ::isatty(STDIN_FILENO);
  if (asked_) {
    detection_ = graphics::GraphicsDetection(true, base::steady_now_ns());
    tty::write_to_terminal(graphics::graphics_query());
    std::string keys;
    while (!detection_.done()) {
      const base::SteadyNanoseconds wait_ns =
          std::max<base::SteadyNanoseconds>(detection_.next_deadline_ns() - base::steady_now_ns(), 0);
      const timespec timeout{static_cast<time_t>(wait_ns / base::NANOSECONDS_PER_SECOND),
                             static_cast<long>(wait_ns % base::NANOSECONDS_PER_SECOND)};
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = ::ppoll(&input, 1, &timeout, nullptr);
      if (ready > 0) {
        char buffer[ANSWER_BYTES_PER_READ];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length == 0 || (length < 0 && errno != EINTR && errno != EAGAIN)) break;
        if (length > 0) {
          detection_.feed(std::string_view(buffer, static_cast<std::size_t>(length)), base::steady_now_ns(),
                          keys);
        }
      } else if (ready < 0 && errno != EINTR) {
        break;
      }
      detection_.wait_over(base::steady_now_ns(), keys);
    }
    early_input_ = keys + detection_.take_unsorted();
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
  cell_pixels_ = graphics::cell_size(answers_, columns, rows, system_area);
  // xterm gives the window's own size as its largest image, and lets it grow
  // with the window: a limit as large as the screen is no limit of its own.
  const graphics::PixelSize largest = answers_.graphics_size;
  if (largest.width < columns * cell_pixels_.width) largest_image_.width = largest.width;
  if (largest.height < rows * cell_pixels_.height) largest_image_.height = largest.height;
  if (cell_pixels_.known()) return;
  // Pixels of an unknown size cannot be fitted: half blocks, unless pixels
  // were asked for by name.
  if (choice == graphics::GraphicsChoice::Automatic) {
    graphics_mode_ = graphics::GraphicsMode::Blocks;
    cell_pixels_ = {};
  } else {
    cell_pixels_ = ASSUMED_CELL_PIXELS;
  }
}

TerminalScreen::TerminalScreen(ColourMode colour_mode)
    : colour_mode_(colour_mode), next_tick_ns_(base::steady_now_ns()) {}

TerminalScreen::~TerminalScreen() { tty::leave_raw_input(); }

TerminalSize TerminalScreen::size() const {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return {size.ws_col, size.ws_row};
  }
  return {DEFAULT_COLUMNS, DEFAULT_ROWS};
}

bool TerminalScreen::write(const std::string& bytes) { return tty::write_to_terminal(bytes); }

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
