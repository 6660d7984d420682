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

constexpr long TICK_INTERVAL_NS = 1'000'000'000L / 60;
constexpr long NS_PER_SECOND = 1'000'000'000L;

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

TerminalScreen::TerminalScreen(ColourMode colour_mode) : colour_mode_(colour_mode) {
  ::clock_gettime(CLOCK_MONOTONIC, &next_tick_);
}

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
  next_tick_.tv_nsec += TICK_INTERVAL_NS;
  if (next_tick_.tv_nsec >= NS_PER_SECOND) {
    next_tick_.tv_nsec -= NS_PER_SECOND;
    ++next_tick_.tv_sec;
  }
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const long long behind_ns = (static_cast<long long>(now.tv_sec) - next_tick_.tv_sec) * NS_PER_SECOND +
                              (now.tv_nsec - next_tick_.tv_nsec);
  if (behind_ns > TICK_INTERVAL_NS) {
    next_tick_ = now;
    return;
  }
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_tick_, nullptr) == EINTR) {
  }
}

}  // namespace platform
