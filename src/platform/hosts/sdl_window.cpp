#include "platform/hosts/sdl_window.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/hosts/lost_display.h"

namespace platform {
namespace {

// The close button arrives as Escape, the key a user presses to stop.
constexpr char CLOSE_KEY = 27;

// Only a real window system counts: SDL's dummy, offscreen and console
// drivers would show the picture to no one.
constexpr const char* VIDEO_DRIVERS[] = {"x11", "wayland"};

// Used when the display does not report its refresh rate.
constexpr int FALLBACK_REFRESH_HZ = 60;

// Presents timed back to back when the window opens, to learn whether
// presenting really waits for the refresh.
constexpr int VSYNC_PROBE_FRAMES = 6;

// Set with override priority: nothing in the environment chooses how the
// window works.
void set_hint(const char* name, const char* value) {
  SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

// Without any of these libwayland cannot find a compositor, and it says so on
// standard error, which carries only the program's own messages.
bool wayland_may_answer() {
  return std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET") || std::getenv("XDG_RUNTIME_DIR");
}

bool init_video() {
  for (const char* driver : VIDEO_DRIVERS) {
    if (std::strcmp(driver, "wayland") == 0 && !wayland_may_answer()) continue;
    set_hint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      // Before there is a window to lose.
      if (std::strcmp(driver, "x11") == 0) end_program_when_display_lost();
      return true;
    }
  }
  return false;
}

bool is_lone_modifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_CAPSLOCK ||
         code == SDL_SCANCODE_NUMLOCKCLEAR || code == SDL_SCANCODE_SCROLLLOCK || code == SDL_SCANCODE_MODE;
}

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
void append_key_press(const SDL_Keysym& key, std::string& keys) {
  if (is_lone_modifier(key.scancode)) return;
  if (key.sym > 0 && key.sym < 128) {
    keys += static_cast<char>(key.sym);
    return;
  }
  keys += '\0';
  keys += static_cast<char>(pc_scan_code(key.scancode));
}

}  // namespace

bool SdlWindow::start_video() {
  // Ctrl-C keeps its default action; the terminal is restored by our own
  // handlers, and SDL must not turn the signal into a quit event.
  set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (init_video()) return true;
  SDL_Quit();
  return false;
}

void SdlWindow::close() {
  if (closed_) return;
  closed_ = true;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlWindow::open(const std::string& title, WindowSize size, WindowSize minimum, int texture_width,
                     int texture_height) {
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return false;
  SDL_SetWindowMinimumSize(window_, minimum.width, minimum.height);

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               texture_width, texture_height);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // Keys are all that is wanted; no input method should take them.
  SDL_StopTextInput();

  SDL_DisplayMode mode{};
  int refresh_hz = FALLBACK_REFRESH_HZ;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) refresh_hz = mode.refresh_rate;
  refresh_period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh_hz;
  presents_wait_ = presents_wait_for_refresh();
  last_refresh_ = Clock::now();
  next_tick_ = last_refresh_ + refresh_period_;
  return true;
}

SdlWindow::Events SdlWindow::take_events() {
  Events events;
  bool close_requested = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        append_key_press(event.key.keysym, events.keys);
        break;
      case SDL_QUIT:
        close_requested = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          events.redraw = true;
        }
        break;
      default:
        break;
    }
  }
  // The close button sends both a window close and a quit: one key, after
  // the keys pressed before it.
  if (close_requested) events.keys += CLOSE_KEY;
  return events;
}

bool SdlWindow::wait_for_event(int timeout_ms) { return SDL_WaitEventTimeout(nullptr, timeout_ms) == 1; }

void SdlWindow::upload(const std::uint32_t* pixels, int pitch_bytes) {
  SDL_UpdateTexture(texture_, nullptr, pixels, pitch_bytes);
}

void SdlWindow::present_at(const PictureRect& picture) {
  const SDL_Rect destination{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::toggle_fullscreen() {
  const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Renderers may promise vsync and not keep it (Xvfb has no refresh to wait
// for): presenting a few frames back to back takes several refresh periods
// only where presenting really waits.
bool SdlWindow::presents_wait_for_refresh() {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) return false;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < VSYNC_PROBE_FRAMES; ++frame) {
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  // Half the frames: the first presents may only fill a queue of buffers.
  return Clock::now() - start >= refresh_period_ * (VSYNC_PROBE_FRAMES / 2);
}

// Returns at the window's next refresh. A present that waited for it has
// done so; otherwise (no vsync, nothing presented, or a present that came
// back at once, as it may for a hidden window) this sleeps until the next
// tick of a clock that ticks every refresh period from the last refresh.
void SdlWindow::wait_for_refresh(bool presented) {
  const Clock::time_point now = Clock::now();
  if (presented && presents_wait_ && now - last_refresh_ >= refresh_period_ / 2) {
    last_refresh_ = now;
    next_tick_ = now + refresh_period_;
    return;
  }
  // Ticks missed while decoding are skipped, not made up for.
  if (next_tick_ <= now) next_tick_ += refresh_period_ * ((now - next_tick_) / refresh_period_ + 1);
  std::this_thread::sleep_until(next_tick_);
  last_refresh_ = next_tick_;
  next_tick_ += refresh_period_;
}

}  // namespace platform
