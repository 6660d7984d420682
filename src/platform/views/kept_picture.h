// The terminal view's own copy of the last picture shown, to draw it again
// after a resize or a resume: the caller's picture is valid only while it is
// being shown.
#pragma once

#include <cstddef>

#include "base/picture.h"

namespace platform {

// The most pixels a kept picture holds. Every frame averages all of them into
// the terminal's cells, so this bounds a frame's work whatever the picture's
// size; 320 x 200 and anything up to about 1024 x 1024 is kept whole.
constexpr std::size_t MAX_KEPT_PIXELS = std::size_t{1} << 20;

struct KeptPicture {
  base::PictureCopy copy;  // whole, or every keep_step-th pixel of every keep_step-th row
  // The size of the picture it was taken from, which sets the shape it is
  // shown at.
  int source_width = 0;
  int source_height = 0;
};

// The smallest step, in pixels, such that every step-th pixel of every
// step-th row of a `width` x `height` picture are at most MAX_KEPT_PIXELS.
int keep_step(int width, int height);

// Copies `picture` into `kept`, reusing its storage: whole, or its pixels at
// multiples of keep_step in both directions. A picture with no pixels (or
// none given) is kept as an empty one.
void keep_picture(const base::Picture& picture, KeptPicture& kept);

}  // namespace platform
