/*
 * Works out where a picture sits on a grid of character cells and which source pixel each target
 * pixel shows. The fit is computed once for a given area and source size, and carries two lookup
 * maps, one for columns and one for rows, which a drawing loop can index without scaling
 * arithmetic. The same maps are searched backwards to turn a changed source rectangle into target
 * pixels, and from there into terminal rows. Both directions rely on the maps never falling.
 */
#include "platform/terminal/pixel_fit.h"

#include <algorithm>

namespace platform::graphics {
namespace {

// Nearest neighbour: target pixel i of `target_length` shows the source pixel
// under its centre, (2i + 1) * source / (2 * target).
std::vector<std::uint32_t> nearest_map(int target_length, int source_length) {
  // Two source pixels over four targets give 0, 0, 1, 1; four over two give 1 and 3, so sources 0
  // and 2 are not shown at all. The result stays below source_length, because (2i + 1) is less
  // than 2 * target.
  std::vector<std::uint32_t> map(static_cast<std::size_t>(target_length));
  const long long target = target_length;
  const long long source = source_length;
  for (long long i = 0; i < target; ++i) {
    map[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>((2 * i + 1) * source / (2 * target));
  }
  return map;
}

// The largest rectangle of shape `shape_width`:`shape_height` inside
// `width` x `height`, sides rounded to the nearest pixel and at least 1.
void largest_of_shape(long long width, long long height, long long shape_width, long long shape_height,
                      int& out_width, int& out_height) {
  long long w = width;
  long long h = height;
  // Compares the two shapes by cross-multiplying, without fractions. For 800 x 600 and shape
  // 320:200, 160000 <= 192000, so the width is the limit and the height becomes (160000 + 160) /
  // 320 = 500. Rounding cannot push the side past the room, which is itself a whole number.
  if (width * shape_height <= height * shape_width) {
    h = (width * shape_height + shape_width / 2) / shape_width;
  } else {
    w = (height * shape_width + shape_height / 2) / shape_height;
  }
  out_width = static_cast<int>(std::max(w, 1LL));
  out_height = static_cast<int>(std::max(h, 1LL));
}

}  // namespace

int PixelFit::cell_rows() const {
  if (empty() || cell_height <= 0) return 0;
  // Rounds up, counting the partly covered first row: an offset of 5 and a height of 100 in cells
  // of 20 give 124 / 20 = 6 rows, not 5.
  return (offset_y + height + cell_height - 1) / cell_height;
}

int PixelFit::cell_columns() const {
  if (empty() || cell_width <= 0) return 0;
  return (offset_x + width + cell_width - 1) / cell_width;
}

PixelFit fit_pixels(const PixelArea& area, int source_width, int source_height, PixelAspect aspect) {
  if (area.columns <= 0 || area.rows <= 0 || area.cell_width <= 0 || area.cell_height <= 0 ||
      source_width <= 0 || source_height <= 0 || aspect.across <= 0 || aspect.down <= 0) {
    return {};
  }
  const long long area_width = static_cast<long long>(area.columns) * area.cell_width;
  const long long area_height = static_cast<long long>(area.rows) * area.cell_height;
  // A limit of 0 or less means no limit. The products are taken in 64 bits, as columns times cell
  // width may not fit an int.
  long long room_width = area.max_width > 0 ? std::min<long long>(area_width, area.max_width) : area_width;
  long long room_height =
      area.max_height > 0 ? std::min<long long>(area_height, area.max_height) : area_height;
  room_width = std::min<long long>(room_width, LARGEST_PICTURE_PIXELS);
  room_height = std::min<long long>(room_height, LARGEST_PICTURE_PIXELS);

  PixelFit fit;
  largest_of_shape(room_width, room_height, static_cast<long long>(source_width) * aspect.across,
                   static_cast<long long>(source_height) * aspect.down, fit.width, fit.height);
  // Centred in the whole area, even where a size limit made it smaller.
  const long long x = (area_width - fit.width) / 2;
  // The fit is no larger than the area, so x and y are not negative, and division and remainder
  // split them cleanly. With x = 75 and cells 10 wide, the picture starts in column 7, 5 pixels
  // in.
  const long long y = (area_height - fit.height) / 2;
  fit.first_column = static_cast<int>(x / area.cell_width);
  fit.first_row = static_cast<int>(y / area.cell_height);
  fit.offset_x = static_cast<int>(x % area.cell_width);
  fit.offset_y = static_cast<int>(y % area.cell_height);
  fit.cell_width = area.cell_width;
  fit.cell_height = area.cell_height;
  fit.source_width = source_width;
  fit.source_height = source_height;
  fit.source_column = nearest_map(fit.width, source_width);
  fit.source_row = nearest_map(fit.height, source_height);
  return fit;
}

namespace {

// The target positions [first, end) whose source lies in [source_first,
// source_end): the map rises, so they are one run.
void target_span(const std::vector<std::uint32_t>& map, int source_first, int source_end, int& first,
                 int& end) {
  // In the map 0, 0, 1, 1 source pixel 1 gives the run [2, 4). In the map 1, 3 source pixel 2
  // gives an empty run, as both searches stop at the same place.
  const auto low = std::lower_bound(map.begin(), map.end(), static_cast<std::uint32_t>(source_first));
  const auto high = std::lower_bound(low, map.end(), static_cast<std::uint32_t>(source_end));
  first = static_cast<int>(low - map.begin());
  end = static_cast<int>(high - map.begin());
}

}  // namespace

TargetRect target_rect(const PixelFit& fit, const SourceRect& source) {
  // Clips to the source first. Starting at 0 or more also matters for the unsigned searches, where
  // a negative bound would turn into a huge one.
  const int x0 = std::max(source.x, 0);
  const int y0 = std::max(source.y, 0);
  const int x1 = std::min(source.x + std::max(source.width, 0), fit.source_width);
  const int y1 = std::min(source.y + std::max(source.height, 0), fit.source_height);
  if (fit.empty() || x1 <= x0 || y1 <= y0) return {};
  int first_x = 0;
  int end_x = 0;
  int first_y = 0;
  int end_y = 0;
  target_span(fit.source_column, x0, x1, first_x, end_x);
  target_span(fit.source_row, y0, y1, first_y, end_y);
  if (end_x <= first_x || end_y <= first_y) return {};
  return {first_x, first_y, end_x - first_x, end_y - first_y};
}

CellRows cell_rows_touched(const PixelFit& fit, const SourceRect& source) {
  const TargetRect target = target_rect(fit, source);
  if (target.empty()) return {};
  const int first = fit.first_row + (fit.offset_y + target.y) / fit.cell_height;
  // The -1 picks the last pixel covered, so a rectangle ending exactly on a cell boundary does not
  // claim the next row. With cells of 20, offset 5 and y = 10, a height of 5 stays in one row and
  // a height of 6 touches two. The returned end is one past the last row.
  const int last = fit.first_row + (fit.offset_y + target.y + target.height - 1) / fit.cell_height;
  return {first, last + 1};
}

}  // namespace platform::graphics
