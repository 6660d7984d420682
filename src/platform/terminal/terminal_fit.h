// Where a picture goes in a terminal that draws it with half-block
// characters: the player's 320 x 200 display at 4:3, or a picture of any size
// at the shape it is shown at. Each character cell shows two pixels, one above
// the other, and a cell is about twice as tall as it is wide, so a terminal of
// `columns` x `rows` cells is taken as a grid of columns x 2*rows square
// half-cells.
#pragma once

#include "platform/machine/video.h"
#include "platform/window/window_fit.h"

namespace platform {

// The picture's rectangle in half-cells: columns x to x+width-1, half-rows y
// to y+height-1 (half-row 2r is the top half of cell row r).
using PictureFit = PictureRect;

// The largest rectangle of `shape` (4:3 unless told otherwise) that fits in
// the terminal, centred. Empty when the terminal has no cells or the shape no
// area.
PictureFit fit_picture(int columns, int rows, PictureShape shape = {});

// Source pixels first to end-1 along one axis.
struct SourceSpan {
  int first = 0;
  int end = 0;
  bool operator==(const SourceSpan&) const = default;
};

// The source pixels that output position `index` of `output_length` covers
// when `source_length` pixels are spread over the output; never empty, so an
// enlarged picture repeats pixels.
SourceSpan source_span(int index, int output_length, int source_length);

// What one half of a cell shows: the source pixels it averages, or nothing
// (the black border) when it lies outside the picture.
struct HalfSample {
  bool in_picture = false;
  SourceSpan x;
  SourceSpan y;
  bool operator==(const HalfSample&) const = default;
};

struct CellSamples {
  HalfSample top;
  HalfSample bottom;
};

// The samples of the cell at 0-based `column` and `row` for a picture of
// `picture_width` x `picture_height` pixels placed by `fit`.
CellSamples cell_samples(const PictureFit& fit, int column, int row,
                         int picture_width = static_cast<int>(SCREEN_WIDTH),
                         int picture_height = static_cast<int>(SCREEN_HEIGHT));

// The cells the picture touches; a picture that starts or ends on a half-row
// shares its first or last cell row with the border.
struct CellRect {
  int first_column = 0;
  int first_row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellRect&) const = default;
};
CellRect picture_cells(const PictureFit& fit);

}  // namespace platform
