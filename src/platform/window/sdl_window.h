// An SDL2 window on a real window system, with a streaming texture presented
// in step with the window's refresh: what the player's window host and the
// viewer's window view share. It hands over SDL's own key presses; each of
// them turns those into what it delivers (console bytes, the viewer's keys).
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "platform/window/lost_display.h"
#include "platform/window/window_fit.h"

namespace platform {

class SdlWindow {
 public:
  // Starts SDL's video on x11 or wayland; false when neither answers (SDL's
  // dummy, offscreen and console drivers would show the picture to no one).
  // Should the X display be lost later, `restore_terminal` runs before the
  // program ends (see end_program_when_display_lost).
  static bool start_video(RestoreTerminal restore_terminal);

  SdlWindow() = default;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow() { close(); }
  // Destroys what open() made and ends SDL's video; the window is gone.
  void close();

  // A resizable window of `size`, no smaller than `minimum`, with a texture
  // of colours 0xFFRRGGBB for a picture of `picture_width` x
  // `picture_height`: as large, or as large as the renderer allows (see
  // texture_size()). On failure, what failed, in SDL's words.
  base::Status open(const std::string& title, WindowSize size, WindowSize minimum, int picture_width,
                    int picture_height);
  // The texture's size: what upload() takes.
  WindowSize texture_size() const { return texture_size_; }

  struct Events {
    // The keys pressed, in order; a modifier pressed alone is none.
    std::vector<SDL_Keysym> key_presses;
    bool close_requested = false;  // after the keys pressed
    bool redraw = false;           // exposed or resized
  };
  // Takes the events waiting, without waiting for any.
  Events take_events();
  // Waits up to `timeout_ms` for an event to arrive; true when one is waiting.
  bool wait_for_event(int timeout_ms);

  void upload(const std::uint32_t* pixels, int pitch_bytes);
  // Clears the window to black and shows the texture in the rectangle that
  // `place` gives for the renderer's output size.
  template <typename Place>
  void present(Place place) {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    present_at(place(width, height));
  }
  // Returns at the window's next refresh. A present that waited for it has
  // done so; otherwise this sleeps until the next tick of a clock that ticks
  // every refresh period.
  void wait_for_refresh(bool presented);

  void set_title(const std::string& title);
  void toggle_fullscreen();

 private:
  void present_at(const PictureRect& picture);
  bool presents_wait_for_refresh();
  // Tells the lost-display handling which X window is ours, when on X.
  void watch_x_window();
  // Whether there is a window and texture to draw into.
  bool drawable() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  WindowSize texture_size_;
  bool closed_ = false;
  bool presents_wait_ = false;
  int x_connection_fd_ = -1;  // the X display's connection, when on X
  base::SteadyNanoseconds refresh_period_ns_ = 0;
  base::SteadyNanoseconds last_refresh_ns_ = 0;
  base::SteadyNanoseconds next_tick_ns_ = 0;
};

}  // namespace platform
