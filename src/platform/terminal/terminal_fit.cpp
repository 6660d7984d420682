/*
 * Maps terminal cells to picture pixels, taking a cell as two square half-cells. fit_picture()
 * places the picture on that grid; cell_samples() then asks half_sample() about a cell's two
 * half-rows, and source_span() gives the pixels behind those inside the fit.
 */
#include "platform/terminal/terminal_fit.h"

#include <algorithm>

namespace platform {

namespace {

HalfSample half_sample(const PictureFit& fit, int column, int half_row, int picture_width,
                       int picture_height) {
  HalfSample sample;
  if (column < fit.x || column >= fit.x + fit.width) return sample;
  if (half_row < fit.y || half_row >= fit.y + fit.height) return sample;
  sample.in_picture = true;
  sample.x = source_span(column - fit.x, fit.width, picture_width);
  sample.y = source_span(half_row - fit.y, fit.height, picture_height);
  return sample;
}

}  // namespace

PictureFit fit_picture(int columns, int rows, PictureShape shape) {
  // Half-cells are square, so this is the window's fit on a grid of
  // columns x 2*rows.
  return fit_picture_in_window(columns, 2 * rows, shape);
}

// Needs a nonzero `output_length`; half_sample() checks the bounds first, which rules out an empty
// fit. Shrinking 200 pixels to 3, index 1 covers 66 to 132; enlarging 2 to 5, index 1 gives 0 to
// 0, raised to one pixel.
SourceSpan source_span(int index, int output_length, int source_length) {
  // In 64 bits: a tall terminal's half-rows times a tall picture's rows pass
  // 2^31.
  const int first = static_cast<int>(static_cast<long long>(index) * source_length / output_length);
  const int end = static_cast<int>((static_cast<long long>(index) + 1) * source_length / output_length);
  return {first, std::max(end, first + 1)};
}

CellSamples cell_samples(const PictureFit& fit, int column, int row, int picture_width, int picture_height) {
  return {half_sample(fit, column, 2 * row, picture_width, picture_height),
          half_sample(fit, column, 2 * row + 1, picture_width, picture_height)};
}

CellRect picture_cells(const PictureFit& fit) {
  if (fit.width < 1 || fit.height < 1) return {};
  const int first_row = fit.y / 2;
  // Rounds up to take in a half-used last row: y 3 and height 4 touch cell rows 1 to 3.
  const int end_row = (fit.y + fit.height + 1) / 2;
  return {fit.x, first_row, fit.width, end_row - first_row};
}

}  // namespace platform
