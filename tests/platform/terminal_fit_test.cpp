// Placement of the picture in a terminal and the source pixels each cell shows.
#include "platform/terminal/terminal_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::CellRect;
using platform::HalfSample;
using platform::PictureFit;
using platform::SourceSpan;

struct FitCase {
  int columns;
  int rows;
  PictureFit fit;  // x, y, width, height in half-cells
  CellRect cells;  // first column, first row, columns, rows
};

// Half-cells are square, so a terminal of C x R cells holds a C x 2R grid.
const FitCase FIT_CASES[] = {
    // Wide terminals: the height limits; 48 half-rows give a 64-wide picture.
    {80, 24, {8, 0, 64, 48}, {8, 0, 64, 24}},
    {200, 60, {20, 0, 160, 120}, {20, 0, 160, 60}},
    // Exactly 4:3 fills everything.
    {160, 60, {0, 0, 160, 120}, {0, 0, 160, 60}},
    // A square grid: 3 of 4 half-rows, the last cell row half border.
    {4, 2, {0, 0, 4, 3}, {0, 0, 4, 2}},
    // Tall terminals: the width limits and the picture is centred vertically.
    {80, 100, {0, 70, 80, 60}, {0, 35, 80, 30}},
    // 81 * 3 / 4 = 60.75 rounds to 61 half-rows; (80 - 61) / 2 puts the top on
    // an odd half-row, so the first cell row is half border.
    {81, 40, {0, 9, 81, 61}, {0, 4, 81, 31}},
    // 2 * 25 * 4 / 3 = 66.67 rounds to 67.
    {100, 25, {16, 0, 67, 50}, {16, 0, 67, 25}},
    // Larger than the source: the picture is enlarged.
    {400, 150, {0, 0, 400, 300}, {0, 0, 400, 150}},
    // The smallest terminals still show one half-cell of picture.
    {1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}},
    {1, 10, {0, 9, 1, 1}, {0, 4, 1, 1}},
    {10, 1, {3, 0, 3, 2}, {3, 0, 3, 1}},
    // No cells, no picture.
    {0, 24, {}, {}},
    {80, 0, {}, {}},
};

TEST(TerminalFit, PlacesTheLargestCentred4By3Picture) {
  for (const FitCase& c : FIT_CASES) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    const PictureFit fit = platform::fit_picture(c.columns, c.rows);
    EXPECT_EQ(fit, c.fit) << fit.x << "," << fit.y << " " << fit.width << "x" << fit.height;
    const CellRect cells = platform::picture_cells(fit);
    EXPECT_EQ(cells, c.cells) << cells.first_column << "," << cells.first_row << " " << cells.columns << "x"
                              << cells.rows;
  }
}

struct SpanCase {
  int index;
  int output_length;
  int source_length;
  SourceSpan span;
};

const SpanCase SPAN_CASES[] = {
    // 320 columns over 64: five each, the last ending at the edge.
    {0, 64, 320, {0, 5}},
    {63, 64, 320, {315, 320}},
    // 200 rows over 48: 4 or 5 each, together covering all rows once.
    {0, 48, 200, {0, 4}},
    {1, 48, 200, {4, 8}},
    {2, 48, 200, {8, 12}},
    {47, 48, 200, {195, 200}},
    // Same size: one pixel each.
    {7, 320, 320, {7, 8}},
    // Enlarged: neighbouring outputs repeat a pixel, never an empty span.
    {0, 400, 320, {0, 1}},
    {1, 400, 320, {0, 1}},
    {399, 400, 320, {319, 320}},
    // Reduced to one output: every pixel.
    {0, 1, 200, {0, 200}},
};

TEST(TerminalFit, SourceSpanCoversThePixelsOfEachOutputPosition) {
  for (const SpanCase& c : SPAN_CASES) {
    SCOPED_TRACE(testing::Message() << c.index << " of " << c.output_length << " from " << c.source_length);
    const SourceSpan span = platform::source_span(c.index, c.output_length, c.source_length);
    EXPECT_EQ(span.first, c.span.first);
    EXPECT_EQ(span.end, c.span.end);
  }
}

TEST(TerminalFit, SpansOfAReducedPictureTileTheSourceWithoutGapsOrOverlap) {
  for (int output_length : {1, 7, 48, 64, 119, 160, 199, 200}) {
    SCOPED_TRACE(output_length);
    int next = 0;
    for (int index = 0; index < output_length; ++index) {
      const SourceSpan span = platform::source_span(index, output_length, 200);
      ASSERT_EQ(span.first, next);
      ASSERT_GT(span.end, span.first);
      next = span.end;
    }
    EXPECT_EQ(next, 200);
  }
}

struct CellCase {
  int column;
  int row;
  HalfSample top;
  HalfSample bottom;
};

TEST(TerminalFit, CellSamplesSplitEachCellIntoTwoPictureRowsOrBorder) {
  // 81 x 40: picture at half-rows 9..69, so cell row 4 is border above and
  // picture row 0 below.
  const PictureFit fit = platform::fit_picture(81, 40);
  const HalfSample border{};
  // 320 over 81 columns; 200 over 61 half-rows (3 or 4 rows each).
  const std::vector<CellCase> cases = {
      {0, 3, border, border},
      {0, 4, border, {true, {0, 3}, {0, 3}}},
      {1, 5, {true, {3, 7}, {3, 6}}, {true, {3, 7}, {6, 9}}},
      {80, 34, {true, {316, 320}, {193, 196}}, {true, {316, 320}, {196, 200}}},
      {40, 35, border, border},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.column << "," << c.row);
    const platform::CellSamples samples = platform::cell_samples(fit, c.column, c.row);
    EXPECT_EQ(samples.top, c.top);
    EXPECT_EQ(samples.bottom, c.bottom);
  }

  // 80 x 24: columns 0..7 and 72..79 are border.
  const PictureFit wide = platform::fit_picture(80, 24);
  EXPECT_FALSE(platform::cell_samples(wide, 7, 0).top.in_picture);
  EXPECT_FALSE(platform::cell_samples(wide, 72, 23).bottom.in_picture);
  const platform::CellSamples first = platform::cell_samples(wide, 8, 0);
  EXPECT_EQ(first.top, (HalfSample{true, {0, 5}, {0, 4}}));
  EXPECT_EQ(first.bottom, (HalfSample{true, {0, 5}, {4, 8}}));
  const platform::CellSamples last = platform::cell_samples(wide, 71, 23);
  EXPECT_EQ(last.bottom, (HalfSample{true, {315, 320}, {195, 200}}));
}

struct ShapeCase {
  const char* what;
  int columns;
  int rows;
  platform::PictureShape shape;
  PictureFit fit;
};

const ShapeCase SHAPE_CASES[] = {
    {"square in a wide terminal", 80, 24, {1, 1}, {16, 0, 48, 48}},
    {"square in a tall terminal", 10, 40, {1, 1}, {0, 35, 10, 10}},
    {"640 x 480 of square pixels", 80, 24, platform::shown_shape(640, 480, {1, 1}), {8, 0, 64, 48}},
    {"320 x 200 of square pixels", 80, 24, platform::shown_shape(320, 200, {1, 1}), {1, 0, 77, 48}},
    {"a shape with no area", 80, 24, {0, 1}, {}},
};

TEST(TerminalFit, PlacesPicturesOfOtherShapes) {
  for (const ShapeCase& c : SHAPE_CASES) {
    SCOPED_TRACE(c.what);
    const PictureFit fit = platform::fit_picture(c.columns, c.rows, c.shape);
    EXPECT_EQ(fit, c.fit) << fit.x << "," << fit.y << " " << fit.width << "x" << fit.height;
  }
}

struct SizedCellCase {
  const char* what;
  PictureFit fit;
  int picture_width;
  int picture_height;
  int column;
  int row;
  HalfSample top;
  HalfSample bottom;
};

TEST(TerminalFit, CellSamplesOfPicturesOfOtherSizes) {
  const std::vector<SizedCellCase> cases = {
      // 128 over 48 half-cells: 2 or 3 pixels each way.
      {"128 x 128, first cell",
       {16, 0, 48, 48},
       128,
       128,
       16,
       0,
       {true, {0, 2}, {0, 2}},
       {true, {0, 2}, {2, 5}}},
      {"128 x 128, last cell",
       {16, 0, 48, 48},
       128,
       128,
       63,
       23,
       {true, {125, 128}, {122, 125}},
       {true, {125, 128}, {125, 128}}},
      {"640 x 480, first cell",
       {8, 0, 64, 48},
       640,
       480,
       8,
       0,
       {true, {0, 10}, {0, 10}},
       {true, {0, 10}, {10, 20}}},
      // 2 x 2 pixels over 4 x 4 half-cells: each pixel shown twice each way.
      {"2 x 2 enlarged, top left", {0, 0, 4, 4}, 2, 2, 1, 0, {true, {0, 1}, {0, 1}}, {true, {0, 1}, {0, 1}}},
      {"2 x 2 enlarged, bottom right",
       {0, 0, 4, 4},
       2,
       2,
       2,
       1,
       {true, {1, 2}, {1, 2}},
       {true, {1, 2}, {1, 2}}},
      {"a tall picture's border", {37, 0, 5, 48}, 100, 1000, 36, 0, {}, {}},
  };
  for (const SizedCellCase& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::CellSamples samples =
        platform::cell_samples(c.fit, c.column, c.row, c.picture_width, c.picture_height);
    EXPECT_EQ(samples.top, c.top);
    EXPECT_EQ(samples.bottom, c.bottom);
  }
}

TEST(TerminalFit, SourceSpansOfTheLargestPicturesInTheTallestTerminal) {
  // 65535 rows of cells are 131070 half-rows: index times length passes 2^31.
  EXPECT_EQ(platform::source_span(131069, 131070, 65535), (SourceSpan{65534, 65535}));
  EXPECT_EQ(platform::source_span(65535, 131070, 65535), (SourceSpan{32767, 32768}));
}

}  // namespace
