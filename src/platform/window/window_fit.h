// Where the 320 x 200 picture goes in a window: shown at 4:3, as a VGA monitor
// showed it (pixels 1.2 times as tall as wide), as large as fits, centred, with
// black bars on the two sides that are left over.
#pragma once

#include "base/picture.h"

namespace platform {

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

struct WindowPoint {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPoint&) const = default;
};

using base::PixelAspect;

// The shape a picture is shown at, `width` across to `height` down in any one
// unit; each side below 2^31.
struct PictureShape {
  long long width = 4;
  long long height = 3;
};

// The shape of a picture of `width` x `height` pixels shown at `aspect`.
constexpr PictureShape shown_shape(int width, int height, PixelAspect aspect) {
  return {static_cast<long long>(width) * aspect.across, static_cast<long long>(height) * aspect.down};
}

// The largest rectangle of `shape` (4:3 unless told otherwise) that fits a
// window of the given size in pixels, centred; sides are rounded to the
// nearest pixel. Empty for an empty window or shape.
PictureRect fit_picture_in_window(int window_width, int window_height, PictureShape shape = {});

// The window pixel at the centre of the rectangle that display pixel
// (column, row) covers when the picture fills `picture`. Nearest-neighbour
// scaling shows that display pixel there whenever the picture is at least
// 320 x 200, so a screenshot can be compared with display memory by sampling
// these points.
WindowPoint source_pixel_centre(const PictureRect& picture, int column, int row);

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A picture of `width` x `height` pixels shown at `aspect` with no pixel lost:
// the picture's own size, stretched along the axis its pixels are long in
// (320 x 200 at 5:6 is 320 x 240), rounded to the nearest pixel.
WindowSize shown_size(int width, int height, PixelAspect aspect);

// The size a viewer's window opens at: the largest whole multiple of the
// shown size that fits in 80% of the screen's usable area, or, for a picture
// too large for that, the largest rectangle of its shape that fits there. An
// unknown area (a side of 0 or less) counts as 1280 x 800.
WindowSize opening_window_size(int usable_width, int usable_height, int width, int height,
                               PixelAspect aspect);

// With integer scaling: the largest centred rectangle in which every pixel of
// the picture covers the same whole number of window pixels across (kx) and
// down (ky), ky the whole number nearest to kx times the aspect's height over
// its width, so that pixels stay sharp and the shape stays close to the
// aspect. Where not even one window pixel a picture pixel fits, the picture
// is fitted at its shape as without integer scaling.
PictureRect fit_whole_multiple(int window_width, int window_height, int width, int height,
                               PixelAspect aspect);

// The texture a picture of `width` x `height` pixels is drawn into when the
// renderer allows textures of at most `max_width` x `max_height` (0 or less:
// no limit known): each side the picture's, cut to the limit. The texture is
// shown stretched to the picture's shape, so that a side cut only loses
// detail.
WindowSize texture_size(int width, int height, int max_width, int max_height);

// The picture pixel that texture pixel `index` of `texture_side` shows along
// a side of `picture_side` pixels: nearest-neighbour, the first at 0.
constexpr int picture_pixel_for(int index, int texture_side, int picture_side) {
  return static_cast<int>(static_cast<long long>(index) * picture_side / texture_side);
}

// The whole-number multiple of 320 x 240 a new window starts at: 3 (960 x 720)
// where that fits the screen's usable area, less on a smaller screen, never
// less than 1. A size of 0 or less stands for an unknown area.
int default_window_scale(int usable_width, int usable_height);

}  // namespace platform
