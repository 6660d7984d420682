#include <gtest/gtest.h>

#include <map>

#include "platform/terminal/pixel_fit.h"

namespace {

using platform::graphics::CellRows;
using platform::graphics::fit_pixels;
using platform::graphics::PixelArea;
using platform::graphics::PixelAspect;
using platform::graphics::PixelFit;
using platform::graphics::SourceRect;
using platform::graphics::TargetRect;

struct FitCase {
  const char* name;
  PixelArea area;
  int source_width;
  int source_height;
  PixelAspect aspect;
  // Expected place: cell, offset in it, size.
  int first_column;
  int first_row;
  int offset_x;
  int offset_y;
  int width;
  int height;
};

TEST(PixelFit, LargestOfTheShapeCentredInCellsAndPixels) {
  const FitCase cases[] = {
      // 800 x 500 pixels take 320 x 200 square pixels whole: 2.5 times.
      {"fills exactly", {80, 25, 10, 20}, 320, 200, {1, 1}, 0, 0, 0, 0, 800, 500},
      // At 4:3 the height limits: 500 * 4 / 3 = 666.7, rounded to 667; 133 left
      // over, 66 on the left: column 6, 6 pixels in.
      {"4:3, bars left and right", {80, 25, 10, 20}, 320, 200, {5, 6}, 6, 0, 6, 0, 667, 500},
      {"a whole multiple", {64, 20, 10, 20}, 320, 200, {1, 1}, 0, 0, 0, 0, 640, 400},
      // A sixel limit of 1000 x 1000 in a 1920 x 1000 area: 1000 x 625,
      // centred in the whole area at (460, 187).
      {"limited by the graphics size",
       {192, 50, 10, 20, 1000, 1000},
       320,
       200,
       {1, 1},
       46,
       9,
       0,
       7,
       1000,
       625},
      {"shrunk", {16, 5, 10, 20}, 320, 200, {1, 1}, 0, 0, 0, 0, 160, 100},
      // A tall picture in a wide area: 60 pixels on the left, 4 into column 7.
      {"tall", {20, 10, 8, 16}, 10, 40, {1, 1}, 7, 0, 4, 0, 40, 160},
      // The largest area a terminal is believed to have, 4096 cells of 512
      // pixels a side: the picture is at most 8192 pixels a side, centred.
      {"at most 8192 pixels wide", {4096, 4096, 512, 512}, 320, 200, {1, 1}, 2040, 2043, 0, 0, 8192, 5120},
      {"at most 8192 pixels tall", {4096, 4096, 512, 512}, 10, 40, {1, 1}, 2046, 2040, 0, 0, 2048, 8192},
      {"no columns", {0, 25, 10, 20}, 320, 200, {1, 1}, 0, 0, 0, 0, 0, 0},
      {"no cell size", {80, 25, 0, 20}, 320, 200, {1, 1}, 0, 0, 0, 0, 0, 0},
      {"no picture", {80, 25, 10, 20}, 0, 200, {1, 1}, 0, 0, 0, 0, 0, 0},
      {"no aspect", {80, 25, 10, 20}, 320, 200, {0, 1}, 0, 0, 0, 0, 0, 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelFit fit = fit_pixels(c.area, c.source_width, c.source_height, c.aspect);
    EXPECT_EQ(fit.first_column, c.first_column);
    EXPECT_EQ(fit.first_row, c.first_row);
    EXPECT_EQ(fit.offset_x, c.offset_x);
    EXPECT_EQ(fit.offset_y, c.offset_y);
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, c.height);
    EXPECT_EQ(fit.source_column.size(), static_cast<std::size_t>(c.width));
    EXPECT_EQ(fit.source_row.size(), static_cast<std::size_t>(c.height));
    if (fit.empty()) continue;
    EXPECT_LT(fit.offset_x, c.area.cell_width);
    EXPECT_LT(fit.offset_y, c.area.cell_height);
    // Inside the area.
    EXPECT_LE(fit.first_column * c.area.cell_width + fit.offset_x + fit.width,
              c.area.columns * c.area.cell_width);
    EXPECT_LE(fit.first_row * c.area.cell_height + fit.offset_y + fit.height,
              c.area.rows * c.area.cell_height);
  }
}

// How many target pixels show each source pixel along one axis.
std::map<std::uint32_t, int> coverage(const std::vector<std::uint32_t>& map) {
  std::map<std::uint32_t, int> counts;
  for (const std::uint32_t source : map) ++counts[source];
  return counts;
}

TEST(PixelFit, NearestNeighbourMapsCoverEverySourcePixelEvenly) {
  // Whole multiple: every pixel exactly twice, in order.
  const PixelFit whole = fit_pixels({64, 20, 10, 20}, 320, 200, {1, 1});
  for (std::size_t x = 0; x < whole.source_column.size(); ++x) EXPECT_EQ(whole.source_column[x], x / 2);
  for (std::size_t y = 0; y < whole.source_row.size(); ++y) EXPECT_EQ(whole.source_row[y], y / 2);

  // 667 x 500 for 320 x 200: widths of 2 or 3, heights of 2 or 3, every
  // source pixel shown, the maps rising.
  const PixelFit shaped = fit_pixels({80, 25, 10, 20}, 320, 200, {5, 6});
  const auto columns = coverage(shaped.source_column);
  const auto rows = coverage(shaped.source_row);
  ASSERT_EQ(columns.size(), 320u);
  ASSERT_EQ(rows.size(), 200u);
  for (const auto& [source, count] : columns) EXPECT_TRUE(count == 2 || count == 3) << source;
  for (const auto& [source, count] : rows) EXPECT_TRUE(count == 2 || count == 3) << source;
  EXPECT_TRUE(std::is_sorted(shaped.source_column.begin(), shaped.source_column.end()));
  EXPECT_TRUE(std::is_sorted(shaped.source_row.begin(), shaped.source_row.end()));

  // Halved: every other pixel, the one under each target pixel's centre.
  const PixelFit half = fit_pixels({16, 5, 10, 20}, 320, 200, {1, 1});
  EXPECT_EQ(half.source_column[0], 1u);
  EXPECT_EQ(half.source_column[159], 319u);
}

TEST(PixelFit, ChangedSourceRectanglesTouchTheCellRowsTheirPixelsLandIn) {
  // Twice the size, cells 20 pixels tall: source rows 10 per cell row.
  const PixelFit twice = fit_pixels({64, 20, 10, 20}, 320, 200, {1, 1});
  // 1000 x 625 from row 9, 7 pixels in: source rows 3.125 target rows tall.
  const PixelFit offset = fit_pixels({192, 50, 10, 20, 1000, 1000}, 320, 200, {1, 1});
  const PixelFit half = fit_pixels({16, 5, 10, 20}, 320, 200, {1, 1});
  struct Case {
    const char* name;
    const PixelFit& fit;
    SourceRect source;
    CellRows rows;
    TargetRect target;
  } cases[] = {
      {"one row", twice, {0, 10, 1, 1}, {1, 2}, {0, 20, 2, 2}},
      {"across a cell edge", twice, {5, 9, 3, 2}, {0, 2}, {10, 18, 6, 4}},
      {"the last row", twice, {0, 199, 320, 1}, {19, 20}, {0, 398, 640, 2}},
      {"the first row, offset", offset, {0, 0, 1, 1}, {9, 10}, {0, 0, 3, 3}},
      {"offset inside a cell", offset, {0, 13, 1, 1}, {11, 12}, {0, 41, 3, 3}},
      // Target rows 31 to 33 (source row 10) sit 38 to 40 pixels below row
      // 9's top: cell rows 10 and 11.
      {"offset across an edge", offset, {0, 10, 1, 1}, {10, 12}, {0, 31, 3, 3}},
      {"clipped to the picture", twice, {-5, 195, 10, 20}, {19, 20}, {0, 390, 10, 10}},
      {"empty", twice, {3, 3, 0, 5}, {}, {}},
      {"outside", twice, {320, 0, 5, 5}, {}, {}},
      // Halved, only odd source rows and columns show.
      {"between the pixels shown", half, {0, 0, 1, 1}, {}, {}},
      {"a pixel shown", half, {1, 1, 1, 1}, {0, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell_rows_touched(c.fit, c.source), c.rows);
    EXPECT_EQ(target_rect(c.fit, c.source), c.target);
  }
}

}  // namespace
