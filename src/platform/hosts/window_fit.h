// Where the 320 x 200 picture goes in a window: shown at 4:3, as a VGA monitor
// showed it (pixels 1.2 times as tall as wide), as large as fits, centred, with
// black bars on the two sides that are left over.
#pragma once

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

// How wide one pixel of a picture is shown against how tall: 5:6 shows a
// 320 x 200 picture at 4:3.
struct PixelAspect {
  int across = 1;
  int down = 1;
};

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

// The whole-number multiple of 320 x 240 a new window starts at: 3 (960 x 720)
// where that fits the screen's usable area, less on a smaller screen, never
// less than 1. A size of 0 or less stands for an unknown area.
int default_window_scale(int usable_width, int usable_height);

}  // namespace platform
