// The terminal view of `flitool play`: pictures of any size in the terminal
// the program runs in, with a status line under them, and the keys pressed
// there. What it writes is worked out by terminal_frame; the
// terminal is taken and given back by TerminalScreen, as the player's host
// does.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/tty.h"
#include "platform/views/kept_picture.h"
#include "platform/views/picture_view.h"

namespace platform {
namespace {

using base::SteadyNanoseconds;

// A resize or resume is seen when a signal interrupts the wait; one that
// lands just before the wait begins is seen at the latest after this long.
constexpr SteadyNanoseconds LONGEST_WAIT_NS = 100'000'000;
constexpr std::size_t KEY_BYTES_PER_READ = 256;

class TerminalView final : public PictureView {
 public:
  TerminalView(std::unique_ptr<TerminalScreen> screen, PixelAspect aspect)
      : screen_(std::move(screen)), aspect_(aspect) {}

  SteadyNanoseconds now() const override { return base::steady_now_ns(); }

  // Draws at the next tick, as the player's host does: a picture then stays
  // until the tick after at least, even when the one before it was shown
  // after a long wait (the tick's clock then starts afresh).
  void show(const base::Picture& picture, const std::string& status) override {
    keep_picture(picture, kept_);
    status_ = status;
    screen_->wait_for_tick();
    take_terminal_changes();
    draw();
  }

  void set_status(const std::string& status) override {
    status_ = status;
    if (take_terminal_changes() || !shown_.known) {
      draw();
      return;
    }
    terminal_status(layout_, status_, shown_, out_);
    write_out();
  }

  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    for (;;) {
      if (take_terminal_changes()) draw();
      const SteadyNanoseconds left_ns = std::max<SteadyNanoseconds>(deadline - now(), 0);
      const SteadyNanoseconds wait_ns = std::min(left_ns, LONGEST_WAIT_NS);
      const timespec timeout{static_cast<time_t>(wait_ns / base::NANOSECONDS_PER_SECOND),
                             static_cast<long>(wait_ns % base::NANOSECONDS_PER_SECOND)};
      if (input_open_) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&input, 1, &timeout, nullptr) > 0) {
          std::vector<Key> keys = keys_.feed(read_input());
          if (!keys.empty()) return keys;
        }
      } else {
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &timeout, nullptr);
      }
      if (left_ns == 0) return {};
    }
  }

 private:
  // Takes note of a resize or a resume from a stop, after which the screen
  // is drawn whole; true when there was one. A screen unknown since a write
  // the terminal did not take is drawn whole by the next picture or status
  // instead, so that a terminal that takes nothing is not written to while
  // waiting for keys.
  bool take_terminal_changes() {
    const bool resized = tty::take_resized();
    const bool resumed = tty::take_resumed();
    if (resized || resumed) shown_.known = false;
    return resized || resumed;
  }

  // Draws the kept picture and the status, whole when the screen is not known
  // (a resize or a resume makes it so) or the picture changed size; the
  // terminal's size is asked for only then.
  void draw() {
    const auto width = static_cast<int>(kept_.copy.width);
    const auto height = static_cast<int>(kept_.copy.height);
    if (!shown_.known || width != layout_.picture_width || height != layout_.picture_height) {
      const TerminalSize size = screen_->size();
      layout_ = terminal_view_layout(size.columns, size.rows, width, height,
                                     shown_shape(kept_.source_width, kept_.source_height, aspect_));
      shown_.known = false;
    }
    terminal_frame(layout_, screen_->colour_mode(), kept_.copy.picture(), status_, shown_, out_);
    write_out();
  }

  void write_out() {
    // Bytes cut short leave the screen unknown: the next is drawn whole.
    if (!out_.empty() && !screen_->write(out_)) shown_.known = false;
  }

  // The bytes waiting on standard input. Once it has ended (or failed), it
  // is not asked again: the view then only waits for its deadlines.
  std::string read_input() {
    char buffer[KEY_BYTES_PER_READ];
    const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
    if (length == 0 || (errno != EINTR && errno != EAGAIN)) input_open_ = false;
    return {};
  }

  std::unique_ptr<TerminalScreen> screen_;
  PixelAspect aspect_;
  KeptPicture kept_;
  std::string status_;
  TerminalLayout layout_;
  TerminalShown shown_;
  std::string out_;  // one frame's bytes, reused
  bool input_open_ = true;
  TerminalKeys keys_;
};

}  // namespace

std::unique_ptr<PictureView> open_terminal_view(int, int, PixelAspect aspect) {
  // A file may give no aspect: its pixels are then taken as square.
  if (aspect.across < 1 || aspect.down < 1) aspect = {1, 1};
  auto screen = TerminalScreen::open();
  if (!screen) return nullptr;
  return std::make_unique<TerminalView>(std::move(screen), aspect);
}

}  // namespace platform
