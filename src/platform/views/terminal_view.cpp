// The terminal view of `flitool play`: pictures of any size in the terminal
// the program runs in, with a status line under them, and the keys pressed
// there. The picture is drawn in real pixels where the terminal shows them
// (terminal_pixels), else with half blocks (terminal_frame); the status line
// is terminal_frame's in both. The terminal is taken and given back by
// TerminalScreen, as the player's host does.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_pixels.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/tty.h"
#include "platform/views/kept_picture.h"
#include "platform/views/keys.h"
#include "platform/views/picture_view.h"

namespace platform {
namespace {

using base::SteadyNanoseconds;

// A resize or resume is seen when a signal interrupts the wait; one that
// lands just before the wait begins is seen at the latest after this long.
constexpr SteadyNanoseconds LONGEST_WAIT_NS = 100'000'000;

class TerminalView final : public PictureView {
 public:
  TerminalView(std::unique_ptr<TerminalScreen> screen, PixelAspect aspect)
      : screen_(std::move(screen)), aspect_(aspect), keys_(&screen_->input_filter()) {
    const graphics::GraphicsMode mode = screen_->graphics_mode();
    if (mode != graphics::GraphicsMode::Blocks) {
      pixels_.emplace(mode, graphics::sixel_register_count(screen_->answers()),
                      screen_->answers().synchronized_updates);
    }
    // Keys typed while the terminal was asked what it shows come first: each
    // is whole, an Esc among them included.
    TerminalKeys early;
    early_keys_ = early.feed(screen_->take_early_input(), now());
    for (const Key key : early.wait_over(std::numeric_limits<SteadyNanoseconds>::max()))
      early_keys_.push_back(key);
  }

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

  // Every key read acts, in order: a read may hold many, and may end inside
  // a sequence, which the next read completes. An Escape at the end of what
  // was read is reported once nothing has followed it for its delay.
  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    if (!early_keys_.empty()) return std::exchange(early_keys_, {});
    for (;;) {
      if (take_terminal_changes()) draw();
      std::vector<Key> keys = keys_.wait_over(now());
      if (!keys.empty()) return keys;
      const SteadyNanoseconds until = std::min(deadline, keys_.next_deadline_ns());
      const SteadyNanoseconds left_ns = std::max<SteadyNanoseconds>(until - now(), 0);
      const SteadyNanoseconds wait_ns = std::max<SteadyNanoseconds>(std::min(left_ns, LONGEST_WAIT_NS), 1);
      if (input_open_) {
        read_.clear();
        if (tty::read_input(read_, wait_ns) == tty::Input::Ended) input_open_ = false;
        if (!read_.empty()) {
          keys = keys_.feed(read_, now());
          if (!keys.empty()) return keys;
        }
      } else {
        // No terminal to read keys from: play ends at a signal, or the end.
        base::sleep_until_ns(now() + wait_ns);
      }
      if (deadline <= now()) {
        // At the deadline, an Escape still within its delay stays kept for
        // the next wait.
        return keys_.wait_over(now());
      }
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
    if (resized || resumed) forget_screen();
    return resized || resumed;
  }

  void forget_screen() {
    shown_.known = false;
    if (pixels_) pixels_->reset();
  }

  // Draws the kept picture and the status, whole when the screen is not known
  // (a resize or a resume makes it so) or the picture changed size; the
  // terminal's size is asked for only then.
  void draw() {
    const auto width = static_cast<int>(kept_.copy.width);
    const auto height = static_cast<int>(kept_.copy.height);
    if (!shown_.known || width != layout_.picture_width || height != layout_.picture_height) {
      const TerminalSize size = screen_->size();
      if (pixels_) {
        // The picture above the status line, in pixels; the layout holds the
        // status line alone.
        layout_ = TerminalLayout{};
        layout_.picture_width = width;
        layout_.picture_height = height;
        layout_.status_row = size.rows - 1;
        layout_.status_columns = size.columns;
        pixels_->place(size.columns, size.rows - 1, screen_->cell_pixels(), screen_->largest_image(), width,
                       height, aspect_);
      } else {
        layout_ = terminal_view_layout(size.columns, size.rows, width, height,
                                       shown_shape(kept_.source_width, kept_.source_height, aspect_));
      }
      forget_screen();
    }
    if (pixels_) {
      // A cleared screen lost its status line too.
      if (pixels_->frame(kept_.copy.picture(), out_) || !shown_.known) shown_.status_known = false;
      shown_.known = true;
      terminal_status(layout_, status_, shown_, status_out_);
      out_ += status_out_;
    } else {
      terminal_frame(layout_, screen_->colour_mode(), kept_.copy.picture(), status_, shown_, out_);
    }
    write_out();
  }

  void write_out() {
    // Bytes cut short leave the screen unknown: the next is drawn whole.
    if (!out_.empty() && !screen_->write(out_)) forget_screen();
  }

  std::unique_ptr<TerminalScreen> screen_;
  PixelAspect aspect_;
  std::optional<graphics::PixelFrames> pixels_;
  KeptPicture kept_;
  std::string status_;
  TerminalLayout layout_;
  TerminalShown shown_;
  std::string out_;         // one frame's bytes, reused
  std::string status_out_;  // the status line's, in pixel mode
  std::string read_;        // the terminal's bytes, reused
  bool input_open_ = true;  // until the terminal hangs up, or there is none
  TerminalKeys keys_;
  std::vector<Key> early_keys_;
};

}  // namespace

std::unique_ptr<PictureView> open_terminal_view(int, int, PixelAspect aspect,
                                                graphics::GraphicsChoice graphics) {
  // A file may give no aspect: its pixels are then taken as square.
  if (aspect.across < 1 || aspect.down < 1) aspect = {1, 1};
  auto screen = TerminalScreen::open(graphics);
  if (!screen) return nullptr;
  return std::make_unique<TerminalView>(std::move(screen), aspect);
}

}  // namespace platform
