// Pictures of any size shown to a person, with a line of status, and the keys
// pressed there: in a window or in the terminal. The viewer of `flitool play`
// decides what to show and when; a view shows it and reports the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hosts/window_fit.h"

namespace platform {

// A point on the steady clock (CLOCK_MONOTONIC), in nanoseconds.
using SteadyNanoseconds = std::int64_t;
SteadyNanoseconds steady_now_ns();

// An indexed picture and its palette, valid during the call it is given to.
struct ViewPicture {
  const std::uint8_t* indices = nullptr;  // row y starts at indices + y * stride
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  const std::uint32_t* palette = nullptr;  // 256 colours as 0xFFRRGGBB
};

// How a view hands over the keys pressed in it: a window as the PC's console
// delivers them (a key with a character as its code, any other as 0 and then
// its scan code; closing the window as Esc, 27), a terminal as the bytes the
// terminal sends.
enum class KeyBytes { Console, Terminal };

class PictureView {
 public:
  virtual ~PictureView() = default;

  virtual KeyBytes key_bytes() const = 0;

  // Now on the clock the view waits by.
  virtual SteadyNanoseconds now() const = 0;

  // Shows `picture` with `status` (the window's title, the terminal's status
  // line; an empty status leaves the title the window opened with), then
  // returns at the next refresh: every picture shown stays for at least one.
  virtual void show(const ViewPicture& picture, const std::string& status) = 0;

  // The status alone changes; the picture stays as shown.
  virtual void set_status(const std::string& status) = 0;

  // Waits until keys arrive or `deadline` passes, keeping the picture shown
  // (redrawn when the window is exposed or the terminal resized or resumed).
  // Returns the keys, empty at the deadline. A deadline already past returns
  // the keys waiting, if any, at once.
  virtual std::string wait_for_keys(SteadyNanoseconds deadline) = 0;

  // Window only: between fullscreen and the window, and between filling the
  // window at the picture's shape and the largest whole multiple of its
  // pixels.
  virtual void toggle_fullscreen() {}
  virtual void toggle_integer_scale() {}
};

// Each returns nullptr when it cannot be opened here. The window is titled
// with the file name of `path` until a status is shown. The terminal view takes the terminal as the player's
// terminal host does (raw input, the alternate screen, the handlers that restore it) and gives it back as it
// was when destroyed.
std::unique_ptr<PictureView> open_window_view(const std::string& path, int width, int height,
                                              PixelAspect aspect);
std::unique_ptr<PictureView> open_terminal_view(int width, int height, PixelAspect aspect);

}  // namespace platform
