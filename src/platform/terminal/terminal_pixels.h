// Frames drawn in real pixels, with sixel images or the kitty graphics
// protocol, for the player's terminal host and the terminal view alike: where
// the picture goes in the terminal's pixel area, the screen cleared when that
// place changes, each frame's changes alone sent by the mode's encoder, and
// the whole frame inside one synchronized update where the terminal has them.
#pragma once

#include <string>

#include "base/picture.h"
#include "platform/terminal/graphics_detection.h"
#include "platform/terminal/kitty.h"
#include "platform/terminal/pixel_fit.h"
#include "platform/terminal/sixel.h"

namespace platform::graphics {

class PixelFrames {
 public:
  // For `mode`, Sixel or Kitty, on a terminal with `sixel_registers` colour
  // registers, wrapping frames in DEC 2026 updates when
  // `synchronized_updates`.
  PixelFrames(GraphicsMode mode, int sixel_registers, bool synchronized_updates);

  // Places pictures of `source_width` x `source_height` shown at `aspect` in
  // the `columns` x `rows` cells from the screen's top-left (keep the
  // screen's last line out: an image that reaches it scrolls the screen), of
  // `cell` pixels each, no larger than `largest` (0 for no limit). A new place
  // clears the screen at the next frame.
  void place(int columns, int rows, PixelSize cell, PixelSize largest, int source_width, int source_height,
             PixelAspect aspect);

  // Forgets what the terminal shows, as after a resize, a resume from a stop
  // or a write cut short: the next frame clears the screen and is sent whole.
  void reset() { cleared_ = false; }

  // Replaces `out` with the bytes that bring the terminal to `picture` (of
  // the size placed); empty when nothing changed. True when these bytes
  // clear the screen, which removes whatever else it showed (a status line).
  bool frame(const base::Picture& picture, std::string& out);

  const PixelFit& fit() const { return fit_; }

 private:
  GraphicsMode mode_;
  bool synchronized_updates_;
  PixelFit fit_;
  bool cleared_ = false;  // the screen was cleared for this fit, and nothing lost since
  SixelEncoder sixel_;
  KittyEncoder kitty_;
  std::string image_;  // one frame's image bytes, reused
};

}  // namespace platform::graphics
