// The terminal host: shows the machine in the terminal the program runs in,
// for sessions with no window system. Each cell draws two pixels with a
// half-block character in 24-bit colour; only cells whose colours changed are
// written, inside one synchronized update, at most once per 60 Hz tick.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosts/hosts.h"
#include "platform/hosts/terminal_fit.h"
#include "platform/hosts/tty.h"
#include "platform/machine/video.h"

namespace platform {
namespace {

// Alternate screen, hidden cursor, and no automatic wrap so that a cell written
// in the last column never scrolls the screen.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Ends a synchronized update cut short by a signal, then undoes the above.
constexpr char RESTORE_SEQUENCE[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
constexpr char END_UPDATE[] = "\x1b[?2026l";
// Paints the whole screen black, the border around the picture.
constexpr char CLEAR_BLACK[] = "\x1b[48;2;0;0;0m\x1b[2J";
constexpr char UPPER_HALF[] = "\xe2\x96\x80";
constexpr char LOWER_HALF[] = "\xe2\x96\x84";
constexpr char FULL_BLOCK[] = "\xe2\x96\x88";

constexpr long PRESENT_INTERVAL_NS = 1'000'000'000L / 60;
constexpr long NS_PER_SECOND = 1'000'000'000L;

// A terminal that reports no size is drawn as the classic one.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;

using Rgb = std::uint32_t;  // 0xRRGGBB
constexpr Rgb NO_COLOUR = 0xFFFFFFFFu;
// Both halves of a cell; never equal to NOT_SHOWN, which marks a cell the
// terminal does not show yet.
using CellColours = std::uint64_t;
constexpr CellColours NOT_SHOWN = ~CellColours{0};

constexpr CellColours cell_colours(Rgb top, Rgb bottom) {
  return static_cast<CellColours>(top) << 32 | bottom;
}

void write_all(const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(STDOUT_FILENO, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      return;  // The terminal is gone; a hang-up signal ends the program.
    }
  }
}

void append_number(std::string& out, int value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_rgb(std::string& out, Rgb colour) {
  append_number(out, static_cast<int>(colour >> 16 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(colour >> 8 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(colour & 0xFF));
}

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
    if (tty::take_resumed()) redraw_all_ = true;
    const bool changed = take_picture_changed();
    wait_for_tick();
    if (changed || redraw_all_) present();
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
    fit_ = fit_picture(columns, rows);
    cells_ = picture_cells(fit_);
    samples_.clear();
    for (int row = 0; row < cells_.rows; ++row) {
      for (int column = 0; column < cells_.columns; ++column) {
        samples_.push_back(cell_samples(fit_, cells_.first_column + column, cells_.first_row + row));
      }
    }
    redraw_all_ = true;
  }

  // The average colour of the pixels a half-cell covers, through the palette.
  Rgb sample_colour(const HalfSample& half) const {
    if (!half.in_picture) return 0;
    const std::uint8_t* memory = display_memory();
    const std::uint32_t* colours = palette();
    unsigned red = 0, green = 0, blue = 0;
    for (int y = half.y.first; y < half.y.end; ++y) {
      const std::uint8_t* row = memory + static_cast<std::size_t>(y) * SCREEN_WIDTH;
      for (int x = half.x.first; x < half.x.end; ++x) {
        const Rgb colour = colours[row[x]] & 0xFFFFFF;
        red += colour >> 16;
        green += colour >> 8 & 0xFF;
        blue += colour & 0xFF;
      }
    }
    const unsigned count = static_cast<unsigned>((half.y.end - half.y.first) * (half.x.end - half.x.first));
    const unsigned round = count / 2;
    return (red + round) / count << 16 | (green + round) / count << 8 | (blue + round) / count;
  }

  void present() {
    out_.clear();
    out_ += BEGIN_UPDATE;
    if (redraw_all_) {
      // The terminal may have moved or dropped what it showed; start from a
      // black screen with nothing of the picture known to be on it.
      out_ += CLEAR_BLACK;
      shown_.assign(samples_.size(), NOT_SHOWN);
      foreground_ = NO_COLOUR;
      background_ = 0;
      redraw_all_ = false;
    }
    const std::size_t empty_length = out_.size();
    cursor_row_ = -1;
    cursor_column_ = -1;
    std::size_t index = 0;
    for (int row = 0; row < cells_.rows; ++row) {
      for (int column = 0; column < cells_.columns; ++column, ++index) {
        const Rgb top = sample_colour(samples_[index].top);
        const Rgb bottom = sample_colour(samples_[index].bottom);
        const CellColours colours = cell_colours(top, bottom);
        if (shown_[index] == colours) continue;
        shown_[index] = colours;
        move_to(cells_.first_row + row, cells_.first_column + column);
        append_cell(top, bottom);
      }
    }
    if (out_.size() == empty_length) return;
    out_ += END_UPDATE;
    write_all(out_);
  }

  // Moves the cursor forward along the row when it is already there, else
  // places it.
  void move_to(int row, int column) {
    if (row == cursor_row_ && column >= cursor_column_ && cursor_column_ >= 0) {
      const int gap = column - cursor_column_;
      if (gap == 1) {
        out_ += "\x1b[C";
      } else if (gap > 1) {
        out_ += "\x1b[";
        append_number(out_, gap);
        out_ += 'C';
      }
    } else {
      out_ += "\x1b[";
      append_number(out_, row + 1);
      out_ += ';';
      append_number(out_, column + 1);
      out_ += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column + 1;
  }

  void set_colours(Rgb foreground, Rgb background) {
    const bool new_foreground = foreground != foreground_;
    const bool new_background = background != background_;
    if (!new_foreground && !new_background) return;
    out_ += "\x1b[";
    if (new_foreground) {
      out_ += "38;2;";
      append_rgb(out_, foreground);
    }
    if (new_foreground && new_background) out_ += ';';
    if (new_background) {
      out_ += "48;2;";
      append_rgb(out_, background);
    }
    out_ += 'm';
    foreground_ = foreground;
    background_ = background;
  }

  // Draws one cell with whichever character needs the fewest colour changes.
  void append_cell(Rgb top, Rgb bottom) {
    if (top == bottom) {
      if (top == background_) {
        out_ += ' ';
      } else if (top == foreground_) {
        out_ += FULL_BLOCK;
      } else {
        set_colours(foreground_, top);
        out_ += ' ';
      }
      return;
    }
    const int upper_cost = (foreground_ != top) + (background_ != bottom);
    const int lower_cost = (foreground_ != bottom) + (background_ != top);
    if (lower_cost < upper_cost) {
      set_colours(bottom, top);
      out_ += LOWER_HALF;
    } else {
      set_colours(top, bottom);
      out_ += UPPER_HALF;
    }
  }

  PictureFit fit_;
  CellRect cells_;
  std::vector<CellSamples> samples_;  // one per picture cell, row by row
  std::vector<CellColours> shown_;    // what the terminal shows in each of them
  bool redraw_all_ = true;

  std::string out_;  // one presented frame, reused
  Rgb foreground_ = NO_COLOUR;
  Rgb background_ = NO_COLOUR;
  int cursor_row_ = -1;
  int cursor_column_ = -1;

  timespec next_tick_{};
};

}  // namespace

std::unique_ptr<Host> open_terminal_host(const std::string&) {
  if (!::isatty(STDOUT_FILENO)) return nullptr;
  tty::set_screen_sequences(RESTORE_SEQUENCE, ENTER_SEQUENCE);
  // The handlers that restore the terminal stand before the alternate screen
  // is entered, so that no signal can leave the user on it.
  tty::enter_raw_input();
  write_all(ENTER_SEQUENCE);
  return std::make_unique<TerminalHost>();
}

}  // namespace platform
