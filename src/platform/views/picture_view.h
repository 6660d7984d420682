// Pictures of any size shown to a person, with a line of status, and the keys
// pressed there: in a window or in the terminal. The viewer of `flitool play`
// decides what to show and when; a view shows it and reports the keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/picture.h"
#include "base/result.h"
#include "platform/terminal/graphics_detection.h"
#include "platform/views/keys.h"
#include "platform/window/window_fit.h"

namespace platform {

class PictureView {
 public:
  virtual ~PictureView() = default;

  // Now on the clock the view waits by.
  virtual base::SteadyNanoseconds now() const = 0;

  // Shows `picture` with `status` (the window's title, the terminal's status
  // line; an empty status leaves the title the window opened with), then
  // returns at the next refresh: every picture shown stays for at least one.
  virtual void show(const base::Picture& picture, const std::string& status) = 0;

  // The status alone changes; the picture stays as shown.
  virtual void set_status(const std::string& status) = 0;

  // Waits until keys arrive or `deadline` passes, keeping the picture shown
  // (redrawn when the window is exposed or the terminal resized or resumed).
  // Returns the keys, in order, empty at the deadline; what is pressed that
  // is no key does not end the wait. A deadline already past returns the
  // keys waiting, if any, at once.
  virtual std::vector<Key> wait_for_keys(base::SteadyNanoseconds deadline) = 0;

  // Window only: between fullscreen and the window, and between filling the
  // window at the picture's shape and the largest whole multiple of its
  // pixels.
  virtual void toggle_fullscreen() {}
  virtual void toggle_integer_scale() {}
};

// Each returns nullptr when it cannot be opened here: no window system
// answers, no terminal can show colour. A window system that answers but
// opens no window gives what failed, in SDL's words. The window is titled
// with the file name of `path` until a status is shown; a picture larger
// than the renderer's textures is scaled down to fit one. The terminal view
// takes the terminal as the player's terminal host does (raw input, the
// alternate screen, the handlers that restore it) and gives it back as it was
// when destroyed; it draws in real pixels where the terminal shows them, or
// as `graphics` forces.
base::Result<std::unique_ptr<PictureView>> open_window_view(const std::string& path, int width, int height,
                                                            PixelAspect aspect);
std::unique_ptr<PictureView> open_terminal_view(
    int width, int height, PixelAspect aspect,
    graphics::GraphicsChoice graphics = graphics::GraphicsChoice::Automatic);

}  // namespace platform
