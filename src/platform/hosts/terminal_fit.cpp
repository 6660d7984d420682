/*
 * Maps a terminal's character grid onto the picture, treating each cell as two square half-cells,
 * one above the other. The fit is held in half-cell units: picture_cells turns it into whole
 * cells, and cell_samples finds the source pixels behind a cell's two halves.
 */
#include "platform/hosts/terminal_fit.h"

#include <algorithm>

#include "platform/machine/video.h"

namespace platform {

namespace {

constexpr int PICTURE_WIDTH = static_cast<int>(SCREEN_WIDTH);
constexpr int PICTURE_HEIGHT = static_cast<int>(SCREEN_HEIGHT);

HalfSample half_sample(const PictureFit& fit, int column, int half_row) {
  HalfSample sample;
  if (column < fit.x || column >= fit.x + fit.width) return sample;
  if (half_row < fit.y || half_row >= fit.y + fit.height) return sample;
  sample.in_picture = true;
  sample.x = source_span(column - fit.x, fit.width, PICTURE_WIDTH);
  sample.y = source_span(half_row - fit.y, fit.height, PICTURE_HEIGHT);
  return sample;
}

}  // namespace

PictureFit fit_picture(int columns, int rows) {
  // Half-cells are square, so this is the window's fit on a grid of
  // columns x 2*rows.
  return fit_picture_in_window(columns, 2 * rows);
}

// Shrinking 320 pixels to 100 columns, index 0 covers pixels 0 to 2 and index 1 covers 3 to 5.
// When enlarging, the max keeps a span one pixel long, so averaging over it never divides by zero.
SourceSpan source_span(int index, int output_length, int source_length) {
  const int first = index * source_length / output_length;
  const int end = (index + 1) * source_length / output_length;
  return {first, std::max(end, first + 1)};
}

CellSamples cell_samples(const PictureFit& fit, int column, int row) {
  return {half_sample(fit, column, 2 * row), half_sample(fit, column, 2 * row + 1)};
}

CellRect picture_cells(const PictureFit& fit) {
  if (fit.width < 1 || fit.height < 1) return {};
  const int first_row = fit.y / 2;
  // Rounds up so a picture ending on a top half keeps its last cell: y 3 with height 4 covers
  // half-rows 3 to 6, hence rows 1 to 3.
  const int end_row = (fit.y + fit.height + 1) / 2;
  return {fit.x, first_row, fit.width, end_row - first_row};
}

}  // namespace platform
