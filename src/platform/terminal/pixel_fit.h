// Where a picture goes in a terminal that shows real pixels (sixel or the
// kitty graphics protocol): as large as fits the terminal's pixel area, at the
// shape the picture is shown at, centred, and scaled by nearest neighbour.
// The shape wins over whole pixels: the size is the largest of the shape that
// fits, so a whole multiple is used only where it is that size; pixels then
// cover whole multiples of target pixels exactly, and elsewhere their widths
// differ by at most one target pixel.
//
// The graphics encoders (sixel.h, kitty.h) take the fit worked out here: the
// picture's place in cells and pixels, and the map from each target pixel to
// the source pixel it shows.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture.h"

namespace platform::graphics {

using base::PixelAspect;

// The terminal's room for the picture: `columns` x `rows` cells from the
// screen's top-left cell (for `flitool play`, the rows above its status line),
// each `cell_width` x `cell_height` pixels. A terminal may take images no
// larger than `max_width` x `max_height` (a sixel terminal's graphics size);
// 0 stands for no limit on that side.
struct PixelArea {
  int columns = 0;
  int rows = 0;
  int cell_width = 0;
  int cell_height = 0;
  int max_width = 0;
  int max_height = 0;
};

// The largest picture drawn, a side, whatever room the terminal claims: a
// larger one is scaled down to fit within it.
constexpr int LARGEST_PICTURE_PIXELS = 8192;

// The picture in the terminal. Its top-left target pixel is `offset_x`,
// `offset_y` pixels into the cell at 0-based (`first_column`, `first_row`),
// and it is `width` x `height` target pixels large. Target column x shows
// source column `source_column[x]`, target row y source row `source_row[y]`;
// both maps rise (never fall) from left to right and top to bottom.
struct PixelFit {
  int first_column = 0;
  int first_row = 0;
  int offset_x = 0;
  int offset_y = 0;
  int width = 0;
  int height = 0;
  int cell_width = 0;
  int cell_height = 0;
  int source_width = 0;
  int source_height = 0;
  std::vector<std::uint32_t> source_column;
  std::vector<std::uint32_t> source_row;

  bool empty() const { return width <= 0 || height <= 0; }
  // The cell rows the picture touches, first_row included.
  int cell_rows() const;
  // The cell columns the picture touches, first_column included.
  int cell_columns() const;
  bool operator==(const PixelFit&) const = default;
};

// The fit of a `source_width` x `source_height` picture shown at `aspect` in
// `area`, no larger than LARGEST_PICTURE_PIXELS a side. Empty (width and height 0) when the area, the picture
// or the aspect has no size.
PixelFit fit_pixels(const PixelArea& area, int source_width, int source_height, PixelAspect aspect);

// Cell rows `first` to `end` - 1, counted from the screen's top.
struct CellRows {
  int first = 0;
  int end = 0;
  bool empty() const { return end <= first; }
  bool operator==(const CellRows&) const = default;
};

// A rectangle of source pixels.
struct SourceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const SourceRect&) const = default;
};

// The target pixels that show some pixel of `source` (clipped to the
// picture): the rectangle of target columns and rows whose map lands inside
// it. Empty when none does, as when the picture is shrunk and the rectangle
// falls between the columns or rows shown.
struct TargetRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const TargetRect&) const = default;
};
TargetRect target_rect(const PixelFit& fit, const SourceRect& source);

// The cell rows that the target pixels of a changed `source` rectangle touch.
CellRows cell_rows_touched(const PixelFit& fit, const SourceRect& source);

}  // namespace platform::graphics
