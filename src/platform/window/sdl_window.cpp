#include "platform/window/sdl_window.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "platform/window/lost_display.h"

namespace platform {
namespace {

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

bool init_video(RestoreTerminal restore_terminal) {
  for (const char* driver : VIDEO_DRIVERS) {
    if (std::strcmp(driver, "wayland") == 0 && !wayland_may_answer()) continue;
    set_hint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      // Before there is a window to lose, or one that SDL may ask about
      // after another client has destroyed it.
      if (std::strcmp(driver, "x11") == 0) {
        end_program_when_display_lost(restore_terminal);
        treat_destroyed_windows_as_closed();
      }
      return true;
    }
  }
  return false;
}

bool is_lone_modifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_CAPSLOCK ||
         code == SDL_SCANCODE_NUMLOCKCLEAR || code == SDL_SCANCODE_SCROLLLOCK || code == SDL_SCANCODE_MODE;
}

}  // namespace

bool SdlWindow::start_video(RestoreTerminal restore_terminal) {
  // Ctrl-C keeps its default action; the terminal is restored by our own
  // handlers, and SDL must not turn the signal into a quit event.
  set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (init_video(restore_terminal)) return true;
  SDL_Quit();
  return false;
}

void SdlWindow::close() {
  if (closed_) return;
  closed_ = true;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) {
    SDL_DestroyWindow(window_);
    window_gone_for_good();
  }
  SDL_Quit();
}

// Xlib names a macro Status: the type is spelt out here.
base::Result<void> SdlWindow::open(const std::string& title, WindowSize size, WindowSize minimum,
                                   int picture_width, int picture_height) {
  // What a window closed while it is made still needs.
  texture_size_ = platform::texture_size(picture_width, picture_height, 0, 0);
  refresh_period_ns_ = base::NANOSECONDS_PER_SECOND / FALLBACK_REFRESH_HZ;
  last_refresh_ns_ = base::steady_now_ns();
  next_tick_ns_ = last_refresh_ns_ + refresh_period_ns_;

  // Made hidden and shown once complete: the renderer may make the X window
  // anew, and a window that others can see and close is then one whose id
  // the lost-display handling knows.
  forget_windows();
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window_) return base::fail(std::string("the window did not open: ") + SDL_GetError());
  watch_x_window();
  SDL_SetWindowMinimumSize(window_, minimum.width, minimum.height);

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_ && !window_destroyed()) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  watch_x_window();
  // A window another client destroyed while it was made is a window closed:
  // the first events say so.
  if (window_destroyed()) return {};
  if (!renderer_) return base::fail(std::string("the window has no renderer: ") + SDL_GetError());
  // A picture larger than the renderer's textures is drawn into one it takes.
  SDL_RendererInfo renderer_info{};
  if (SDL_GetRendererInfo(renderer_, &renderer_info) != 0) renderer_info = SDL_RendererInfo{};
  texture_size_ = platform::texture_size(picture_width, picture_height, renderer_info.max_texture_width,
                                         renderer_info.max_texture_height);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               texture_size_.width, texture_size_.height);
  if (!texture_) {
    if (window_destroyed()) return {};
    return base::fail(std::string("the window's picture (") + std::to_string(texture_size_.width) + " x " +
                      std::to_string(texture_size_.height) + ") was refused: " + SDL_GetError());
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  SDL_ShowWindow(window_);
  // Keys are all that is wanted; no input method should take them.
  SDL_StopTextInput();

  SDL_DisplayMode mode{};
  int refresh_hz = FALLBACK_REFRESH_HZ;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) refresh_hz = mode.refresh_rate;
  refresh_period_ns_ = base::NANOSECONDS_PER_SECOND / refresh_hz;
  presents_wait_ = presents_wait_for_refresh();
  last_refresh_ns_ = base::steady_now_ns();
  next_tick_ns_ = last_refresh_ns_ + refresh_period_ns_;
  return {};
}

void SdlWindow::watch_x_window() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    watch_window(info.info.x11.display, info.info.x11.window);
    x_connection_fd_ = ConnectionNumber(info.info.x11.display);
  }
}

bool SdlWindow::drawable() const { return renderer_ && texture_ && !window_destroyed(); }

SdlWindow::Events SdlWindow::take_events() {
  Events events;
  bool close_requested = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (!is_lone_modifier(event.key.keysym.scancode)) events.key_presses.push_back(event.key.keysym);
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
  // The close button sends both a window close and a quit: one close. A
  // window another client destroyed is closed too.
  events.close_requested = close_requested || window_destroyed();
  return events;
}

// SDL's own wait wakes itself by sending an event to the window over a
// second connection. Once another client has destroyed the window that
// request fails, and the error arrives when SDL closes that connection, after
// it has put Xlib's own handler back, which ends the program. Waiting on the
// connection here sends nothing.
bool SdlWindow::wait_for_event(int timeout_ms) {
  if (x_connection_fd_ < 0) return SDL_WaitEventTimeout(nullptr, timeout_ms) == 1;
  // Everything Xlib has already read is turned into events first.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  pollfd connection{x_connection_fd_, POLLIN, 0};
  return ::poll(&connection, 1, timeout_ms) > 0;
}

void SdlWindow::upload(const std::uint32_t* pixels, int pitch_bytes) {
  if (!drawable()) return;
  SDL_UpdateTexture(texture_, nullptr, pixels, pitch_bytes);
}

void SdlWindow::present_at(const PictureRect& picture) {
  // Drawing into a window that is gone costs much and shows nothing.
  if (!drawable()) return;
  const SDL_Rect destination{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) {
  if (!window_destroyed()) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::toggle_fullscreen() {
  if (window_destroyed()) return;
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
  const base::SteadyNanoseconds start_ns = base::steady_now_ns();
  for (int frame = 0; frame < VSYNC_PROBE_FRAMES; ++frame) {
    if (window_destroyed()) return false;
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  // Half the frames: the first presents may only fill a queue of buffers.
  return base::steady_now_ns() - start_ns >= refresh_period_ns_ * (VSYNC_PROBE_FRAMES / 2);
}

// Returns at the window's next refresh. A present that waited for it has
// done so; otherwise (no vsync, nothing presented, or a present that came
// back at once, as it may for a hidden window) this sleeps until the next
// tick of a clock that ticks every refresh period from the last refresh.
void SdlWindow::wait_for_refresh(bool presented) {
  const base::SteadyNanoseconds now_ns = base::steady_now_ns();
  if (presented && presents_wait_ && now_ns - last_refresh_ns_ >= refresh_period_ns_ / 2) {
    last_refresh_ns_ = now_ns;
    next_tick_ns_ = now_ns + refresh_period_ns_;
    return;
  }
  // Ticks missed while decoding are skipped, not made up for.
  if (next_tick_ns_ <= now_ns) {
    next_tick_ns_ += refresh_period_ns_ * ((now_ns - next_tick_ns_) / refresh_period_ns_ + 1);
  }
  base::sleep_until_ns(next_tick_ns_);
  last_refresh_ns_ = next_tick_ns_;
  next_tick_ns_ += refresh_period_ns_;
}

}  // namespace platform
