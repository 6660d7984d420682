// The window host: shows the emulated adapter in an SDL2 window, at 4:3 as a
// VGA monitor showed mode 13h, in step with the window's refresh, and turns the
// window's key presses (and its close button) into console keys.
#include <string>
#include <vector>

#include "base/file_name.h"
#include "platform/hosts/hosts.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "platform/terminal/tty.h"
#include "platform/window/expand_picture.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_fit.h"

namespace platform {
namespace {

// Below 320 x 240 whole display pixels would vanish from the picture.
constexpr WindowSize MINIMUM_SIZE{320, 240};

// The close button arrives as Escape, the key a user presses to stop.
constexpr std::uint8_t CLOSE_KEY = 27;

// The PC keyboard's scan code for a key that has no character. Keys a PC
// keyboard did not have pass SDL's own code, so they still arrive as a press.
std::uint8_t pc_scan_code(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(0x3B + (code - SDL_SCANCODE_F1));
  }
  switch (code) {
    case SDL_SCANCODE_F11:
      return 0x85;
    case SDL_SCANCODE_F12:
      return 0x86;
    case SDL_SCANCODE_HOME:
      return 0x47;
    case SDL_SCANCODE_UP:
      return 0x48;
    case SDL_SCANCODE_PAGEUP:
      return 0x49;
    case SDL_SCANCODE_LEFT:
      return 0x4B;
    case SDL_SCANCODE_RIGHT:
      return 0x4D;
    case SDL_SCANCODE_END:
      return 0x4F;
    case SDL_SCANCODE_DOWN:
      return 0x50;
    case SDL_SCANCODE_PAGEDOWN:
      return 0x51;
    case SDL_SCANCODE_INSERT:
      return 0x52;
    default:
      return static_cast<std::uint8_t>(code & 0xFF);
  }
}

// A key with a character arrives as its (unshifted) code, any other as 0 and
// then its scan code, the way the PC's console delivers an extended key.
void queue_key_press(const SDL_Keysym& key) {
  if (key.sym > 0 && key.sym < 128) {
    queue_key(static_cast<std::uint8_t>(key.sym));
    return;
  }
  queue_key(0);
  queue_key(pc_scan_code(key.scancode));
}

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
    return window_
        .open(title, {MINIMUM_SIZE.width * scale, MINIMUM_SIZE.height * scale}, MINIMUM_SIZE,
              static_cast<int>(SCREEN_WIDTH), static_cast<int>(SCREEN_HEIGHT))
        .ok();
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
    for (const SDL_Keysym& key : events.key_presses) queue_key_press(key);
    // One key for the close button, after the keys pressed before it.
    if (events.close_requested) queue_key(CLOSE_KEY);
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

std::unique_ptr<Host> open_window_host(const std::string& title) {
  if (!SdlWindow::start_video(tty::restore_terminal_now)) return nullptr;
  auto host = std::make_unique<WindowHost>();
  if (!host->open(base::file_name_of(title))) return nullptr;
  // Keys typed in the terminal the player was started from count too.
  tty::enter_raw_input();
  return host;
}

}  // namespace platform
