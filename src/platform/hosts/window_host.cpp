// The window host: shows the emulated adapter in an SDL2 window, at 4:3 as a
// VGA monitor showed mode 13h, in step with the window's refresh, and turns the
// window's key presses (and its close button) into console keys.
#include <filesystem>
#include <vector>

#include "platform/hosts/expand_picture.h"
#include "platform/hosts/hosts.h"
#include "platform/hosts/sdl_window.h"
#include "platform/hosts/tty.h"
#include "platform/hosts/window_fit.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"

namespace platform {
namespace {

// Below 320 x 240 whole display pixels would vanish from the picture.
constexpr WindowSize MINIMUM_SIZE{320, 240};

class WindowHost final : public Host {
 public:
  ~WindowHost() override {
    window_.close();
    tty::leave_raw_input();
  }

  bool open(const std::string& title) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    const int scale = default_window_scale(usable.w, usable.h);
    return window_.open(title, {MINIMUM_SIZE.width * scale, MINIMUM_SIZE.height * scale}, MINIMUM_SIZE,
                        static_cast<int>(SCREEN_WIDTH), static_cast<int>(SCREEN_HEIGHT));
  }

  void poll() override {
    take_events();
    const bool changed = take_picture_changed();
    const bool presenting = changed || redraw_;
    if (changed) upload_picture();
    if (presenting)
      window_.present([](int width, int height) { return fit_picture_in_window(width, height); });
    redraw_ = false;
    window_.wait_for_refresh(presenting);
  }

 private:
  void take_events() {
    const SdlWindow::Events events = window_.take_events();
    for (const char key : events.keys) queue_key(static_cast<std::uint8_t>(key));
    if (events.redraw) redraw_ = true;
  }

  void upload_picture() {
    expand_picture(display_memory(), palette(), pixels_.data());
    window_.upload(pixels_.data(), static_cast<int>(SCREEN_WIDTH * sizeof pixels_[0]));
  }

  SdlWindow window_;
  std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(VISIBLE_BYTES);
  bool redraw_ = true;
};

}  // namespace

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

std::unique_ptr<Host> open_window_host(const std::string& title) {
  if (!SdlWindow::start_video()) return nullptr;
  auto host = std::make_unique<WindowHost>();
  if (!host->open(file_name_of(title))) return nullptr;
  // Keys typed in the terminal the player was started from count too.
  tty::enter_raw_input();
  return host;
}

}  // namespace platform
