// The terminal view of `flitool play`: pictures of any size in the terminal
// the program runs in, with a status line under them, and the keys pressed
// there. It draws through the terminal canvas, as the player's host does,
// which takes the terminal, asks it what it shows, and draws with half blocks
// or real pixels.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/terminal/canvas.h"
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
  TerminalView(std::unique_ptr<TerminalCanvas> canvas, PixelAspect aspect)
      : canvas_(std::move(canvas)), aspect_(aspect), keys_(&canvas_->screen().input_filter()) {
    // Keys typed while the terminal was asked what it shows come first: each
    // is whole, an Esc among them included.
    TerminalKeys early;
    early_keys_ = early.feed(canvas_->screen().take_early_input(), now());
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
    canvas_->screen().wait_for_tick();
    canvas_->take_terminal_changes();
    draw();
  }

  // A screen unknown since a resize, a resume or a write the terminal did
  // not take is drawn whole here instead.
  void set_status(const std::string& status) override {
    status_ = status;
    if (canvas_->take_terminal_changes() || !canvas_->known()) {
      draw();
      return;
    }
    canvas_->draw_status(status_);
  }

  // Every key read acts, in order: a read may hold many, and may end inside
  // a sequence, which the next read completes. An Escape at the end of what
  // was read is reported once nothing has followed it for its delay.
  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    if (!early_keys_.empty()) return std::exchange(early_keys_, {});
    for (;;) {
      // A screen unknown since a write the terminal did not take waits for
      // the next picture or status, so that a terminal that takes nothing is
      // not written to while waiting for keys.
      if (canvas_->take_terminal_changes()) draw();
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
  void draw() {
    const auto width = static_cast<int>(kept_.copy.width);
    const auto height = static_cast<int>(kept_.copy.height);
    const CanvasPicture place{width, height, shown_shape(kept_.source_width, kept_.source_height, aspect_),
                              aspect_, true};
    canvas_->draw(kept_.copy.picture(), place, status_);
  }

  std::unique_ptr<TerminalCanvas> canvas_;
  PixelAspect aspect_;
  KeptPicture kept_;
  std::string status_;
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
  auto canvas = TerminalCanvas::open(graphics);
  if (!canvas) return nullptr;
  return std::make_unique<TerminalView>(std::move(canvas), aspect);
}

}  // namespace platform
