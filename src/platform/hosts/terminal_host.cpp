// The terminal host: shows the machine in the terminal the program runs in,
// for sessions with no window system, at most once per 60 Hz tick. What it
// writes is worked out by terminal_frame; the terminal itself is taken and
// given back by TerminalScreen.
#include <string>

#include "platform/hosts/hosts.h"
#include "platform/machine/video.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(std::unique_ptr<TerminalScreen> screen) : screen_(std::move(screen)) { refit(); }

  void poll() override {
    if (tty::take_resized()) refit();
    if (tty::take_resumed()) shown_.known = false;
    const bool changed = take_picture_changed();
    screen_->wait_for_tick();
    if (changed || !shown_.known) present();
  }

 private:
  void refit() {
    const TerminalSize size = screen_->size();
    layout_ = terminal_layout(size.columns, size.rows);
    shown_.known = false;
  }

  void present() {
    terminal_frame(layout_, screen_->colour_mode(), display_memory(), palette(), shown_, out_);
    // A frame cut short leaves the screen unknown: the next is drawn whole.
    if (!out_.empty() && !screen_->write(out_)) shown_.known = false;
  }

  std::unique_ptr<TerminalScreen> screen_;
  TerminalLayout layout_;
  TerminalShown shown_;
  std::string out_;  // one presented frame, reused
};

}  // namespace

std::unique_ptr<Host> open_terminal_host(const std::string&) {
  auto screen = TerminalScreen::open();
  if (!screen) return nullptr;
  return std::make_unique<TerminalHost>(std::move(screen));
}

}  // namespace platform
