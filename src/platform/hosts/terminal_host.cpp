// The terminal host: shows the machine in the terminal the program runs in,
// for sessions with no window system, at most once per 60 Hz tick. In real
// pixels where the terminal shows them (sixel images or the kitty graphics
// protocol, worked out by terminal_pixels), else with half blocks (worked out
// by terminal_frame); the terminal itself is taken and given back by
// TerminalScreen, which also asks it what it shows.
#include <optional>
#include <string>

#include "base/clock.h"
#include "platform/hosts/hosts.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_pixels.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

// The machine's 320 x 200 pixels are shown at 4:3, as on a VGA monitor.
constexpr base::PixelAspect DISPLAY_ASPECT{5, 6};

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(std::unique_ptr<TerminalScreen> screen) : screen_(std::move(screen)) {
    const graphics::GraphicsMode mode = screen_->graphics_mode();
    if (mode != graphics::GraphicsMode::Blocks) {
      pixels_.emplace(mode, graphics::sixel_register_count(screen_->answers()),
                      screen_->answers().synchronized_updates);
    }
    // Keys typed while the terminal was asked what it shows are keys still.
    for (const char byte : screen_->take_early_input()) queue_key(static_cast<std::uint8_t>(byte));
    refit();
  }

  bool reads_keys() const override { return true; }

  void poll() override {
    read_keys();
    if (tty::take_resized()) refit();
    if (tty::take_resumed()) forget_screen();
    const bool changed = take_picture_changed();
    screen_->wait_for_tick();
    if (changed || !shown_.known) present();
  }

 private:
  void refit() {
    const TerminalSize size = screen_->size();
    if (pixels_) {
      // The last line is left out: an image reaching it would scroll.
      pixels_->place(size.columns, size.rows - 1, screen_->cell_pixels(), screen_->largest_image(),
                     static_cast<int>(SCREEN_WIDTH), static_cast<int>(SCREEN_HEIGHT), DISPLAY_ASPECT);
    } else {
      layout_ = terminal_layout(size.columns, size.rows);
    }
    forget_screen();
  }

  void forget_screen() {
    shown_.known = false;
    if (pixels_) pixels_->reset();
  }

  void present() {
    if (pixels_) {
      const base::Picture picture{display_memory(), static_cast<std::uint32_t>(SCREEN_WIDTH),
                                  static_cast<std::uint32_t>(SCREEN_HEIGHT), SCREEN_WIDTH, palette()};
      pixels_->frame(picture, out_);
      shown_.known = true;
    } else {
      terminal_frame(layout_, screen_->colour_mode(), display_memory(), palette(), shown_, out_);
    }
    // A frame cut short leaves the screen unknown: the next is drawn whole.
    if (!out_.empty() && !screen_->write(out_)) forget_screen();
  }

  // The terminal's answers may come late among the keys: its input is
  // sorted here, answers taken out, so that the console finds only keys. An
  // Escape waits for what may follow it.
  void read_keys() {
    keys_.clear();
    if (input_open_) {
      read_.clear();
      if (tty::read_input(read_, 0) == tty::Input::Ended) input_open_ = false;
      if (!read_.empty()) screen_->input_filter().feed(read_, base::steady_now_ns(), keys_);
    }
    screen_->input_filter().wait_over(base::steady_now_ns(), keys_);
    for (const char byte : keys_) queue_key(static_cast<std::uint8_t>(byte));
  }

  std::unique_ptr<TerminalScreen> screen_;
  std::optional<graphics::PixelFrames> pixels_;
  TerminalLayout layout_;
  TerminalShown shown_;
  std::string out_;  // one presented frame, reused
  std::string read_;
  std::string keys_;
  bool input_open_ = true;
};

}  // namespace

std::unique_ptr<Host> open_terminal_host(const std::string&) {
  auto screen = TerminalScreen::open(graphics::GraphicsChoice::Automatic);
  if (!screen) return nullptr;
  return std::make_unique<TerminalHost>(std::move(screen));
}

}  // namespace platform
