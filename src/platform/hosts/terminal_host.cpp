// The terminal host: shows the machine in the terminal the program runs in,
// for sessions with no window system, at most once per 60 Hz tick. What it
// writes is worked out by terminal_frame; this file does the input and output.
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosts/hosts.h"
#include "platform/hosts/terminal_frame.h"
#include "platform/hosts/tty.h"
#include "platform/machine/video.h"

namespace platform {
namespace {

// Alternate screen, hidden cursor, and no automatic wrap so that a cell written
// in the last column never scrolls the screen.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Ends a synchronized update cut short by a signal, then undoes the above.
constexpr char RESTORE_SEQUENCE[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr long PRESENT_INTERVAL_NS = 1'000'000'000L / 60;
constexpr long NS_PER_SECOND = 1'000'000'000L;

// A terminal that reports no size is drawn as the classic one.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;

class TerminalHost final : public Host {
 public:
  TerminalHost() {
    ::clock_gettime(CLOCK_MONOTONIC, &next_tick_);
    refit();
  }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override { tty::leave_raw_input(); }

  void poll() override {
    if (tty::take_resized()) refit();
    if (tty::take_resumed()) shown_.known = false;
    const bool changed = take_picture_changed();
    wait_for_tick();
    if (changed || !shown_.known) present();
  }

 private:
  // Sleeps until the next tick of a steady 60 Hz clock. A host that fell more
  // than a tick behind (a slow terminal, a stop) starts the clock afresh
  // rather than rushing through the ticks it missed.
  void wait_for_tick() {
    next_tick_.tv_nsec += PRESENT_INTERVAL_NS;
    if (next_tick_.tv_nsec >= NS_PER_SECOND) {
      next_tick_.tv_nsec -= NS_PER_SECOND;
      ++next_tick_.tv_sec;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long behind_ns = (static_cast<long long>(now.tv_sec) - next_tick_.tv_sec) * NS_PER_SECOND +
                                (now.tv_nsec - next_tick_.tv_nsec);
    if (behind_ns > PRESENT_INTERVAL_NS) {
      next_tick_ = now;
      return;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_tick_, nullptr) == EINTR) {
    }
  }

  void refit() {
    int columns = DEFAULT_COLUMNS;
    int rows = DEFAULT_ROWS;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    layout_ = terminal_layout(columns, rows);
    shown_.known = false;
  }

  void present() {
    terminal_frame(layout_, display_memory(), palette(), shown_, out_);
    // A frame cut short leaves the screen unknown: the next is drawn whole.
    if (!out_.empty() && !tty::write_to_terminal(out_)) shown_.known = false;
  }

  TerminalLayout layout_;
  TerminalShown shown_;
  std::string out_;  // one presented frame, reused

  timespec next_tick_{};
};

// A terminal that names no type, or calls itself dumb, takes no escape
// sequences: it could show no picture.
bool terminal_takes_escapes() {
  const char* type = std::getenv("TERM");
  return type && *type && std::strcmp(type, "dumb") != 0;
}

}  // namespace

std::unique_ptr<Host> open_terminal_host(const std::string&) {
  if (!::isatty(STDOUT_FILENO) || !terminal_takes_escapes()) return nullptr;
  tty::set_screen_sequences(RESTORE_SEQUENCE, ENTER_SEQUENCE);
  // The handlers that restore the terminal stand before the alternate screen
  // is entered, so that no signal can leave the user on it.
  tty::enter_raw_input();
  tty::write_to_terminal(ENTER_SEQUENCE);
  return std::make_unique<TerminalHost>();
}

}  // namespace platform
