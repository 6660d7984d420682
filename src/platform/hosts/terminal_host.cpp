// The terminal host: shows the machine in the terminal the program runs in,
// for sessions with no window system, at most once per 60 Hz tick, through
// the terminal canvas (which takes the terminal, asks it what it shows, and
// draws with half blocks or real pixels).
#include <string>

#include "base/clock.h"
#include "base/vga.h"
#include "platform/hosts/hosts.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "platform/terminal/canvas.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

// The machine's 320 x 200 pixels over the whole terminal, shown at 4:3 as on
// a VGA monitor.
const CanvasPicture DISPLAY{static_cast<int>(SCREEN_WIDTH), static_cast<int>(SCREEN_HEIGHT), PictureShape{},
                            base::VGA_PIXEL_ASPECT, false};

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(std::unique_ptr<TerminalCanvas> canvas) : canvas_(std::move(canvas)) {
    // Keys typed while the terminal was asked what it shows are keys still.
    for (const char byte : canvas_->screen().take_early_input()) queue_key(static_cast<std::uint8_t>(byte));
  }

  bool reads_keys() const override { return true; }

  void poll() override {
    read_keys();
    canvas_->take_terminal_changes();
    const bool changed = take_picture_changed();
    canvas_->screen().wait_for_tick();
    if (changed || !canvas_->known()) {
      const base::Picture picture{display_memory(), static_cast<std::uint32_t>(SCREEN_WIDTH),
                                  static_cast<std::uint32_t>(SCREEN_HEIGHT), SCREEN_WIDTH, palette()};
      canvas_->draw(picture, DISPLAY, {});
    }
  }

 private:
  // The terminal's answers may come late among the keys: its input is
  // sorted by the one tokenizer, answers taken out, so that the console
  // finds only keys. An Escape waits for what may follow it.
  void read_keys() {
    keys_.clear();
    graphics::GraphicsDetection& tokenizer = canvas_->screen().input_filter();
    if (input_open_) {
      read_.clear();
      if (tty::read_input(read_, 0) == tty::Input::Ended) input_open_ = false;
      if (!read_.empty()) tokenizer.feed(read_, base::steady_now_ns(), keys_);
    }
    tokenizer.wait_over(base::steady_now_ns(), keys_);
    for (const char byte : keys_) queue_key(static_cast<std::uint8_t>(byte));
  }

  std::unique_ptr<TerminalCanvas> canvas_;
  std::string read_;  // the terminal's bytes, reused
  std::string keys_;  // and the keys among them
  bool input_open_ = true;
};

}  // namespace

std::unique_ptr<Host> open_terminal_host(const std::string&) {
  auto canvas = TerminalCanvas::open(graphics::GraphicsChoice::Automatic);
  if (!canvas) return nullptr;
  return std::make_unique<TerminalHost>(std::move(canvas));
}

}  // namespace platform
