#include "platform/terminal/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// A terminal that names no type, or calls itself dumb, takes no escape
// sequences: it could show no picture.
bool terminal_takes_escapes() {
  const char* type = std::getenv("TERM");
  return type && *type && std::strcmp(type, "dumb") != 0;
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::open() {
  if (!::isatty(STDOUT_FILENO) || !terminal_takes_escapes()) return nullptr;
  tty::set_screen_sequences(RESTORE_SEQUENCE, ENTER_SEQUENCE);
  // The handlers that restore the terminal stand before the alternate screen
  // is entered, so that no signal can leave the user on it.
  tty::enter_raw_input();
  tty::write_to_terminal(ENTER_SEQUENCE);
  return std::unique_ptr<TerminalScreen>(new TerminalScreen(colour_mode_from_environment()));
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
