// The terminal view's drawing, apart from its input and output: pictures of
// any size and shape with a status line on the terminal's last row, pictures
// whose rows are further apart than their width, and the copy of the last
// picture that the view draws again after a resize or a resume.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_frame.h"
#include "platform/views/kept_picture.h"

namespace {

using platform::CellRect;
using platform::ColourMode;
using platform::PixelAspect;
using platform::TerminalLayout;
using platform::TerminalShown;

struct ViewLayoutCase {
  const char* what;
  int columns;
  int rows;
  int width;
  int height;
  PixelAspect aspect;
  CellRect cells;
  int status_row;
};

// The picture has every row but the last: 80 x 25 leaves 80 x 24 cells, a
// grid of 80 x 48 square half-cells.
const ViewLayoutCase VIEW_LAYOUT_CASES[] = {
    {"a square picture of square pixels", 80, 25, 128, 128, {1, 1}, {16, 0, 48, 24}, 24},
    {"640 x 480 of square pixels is 4:3", 80, 25, 640, 480, {1, 1}, {8, 0, 64, 24}, 24},
    {"320 x 200 at 5:6 is 4:3 too", 80, 25, 320, 200, {5, 6}, {8, 0, 64, 24}, 24},
    // 48 * 320 / 200 = 76.8 half-cells wide.
    {"320 x 200 of square pixels is 16:10", 80, 25, 320, 200, {1, 1}, {1, 0, 77, 24}, 24},
    // 48 * 100 / 1000 = 4.8.
    {"a tall picture is centred across", 80, 25, 100, 1000, {1, 1}, {37, 0, 5, 24}, 24},
    // 80 * 1 / 4 = 20 half-rows of 48, from half-row 14: cell rows 7 to 16.
    {"a wide picture is centred down", 80, 25, 400, 100, {1, 1}, {0, 7, 80, 10}, 24},
    {"a terminal of one row has only the status line", 80, 1, 320, 200, {5, 6}, {}, 0},
    {"a terminal of no cells has neither", 0, 0, 320, 200, {5, 6}, {}, -1},
};

TEST(TerminalView, LayoutFitsThePictureAtItsShapeAboveTheStatusLine) {
  for (const ViewLayoutCase& c : VIEW_LAYOUT_CASES) {
    SCOPED_TRACE(c.what);
    const TerminalLayout layout = platform::terminal_view_layout(
        c.columns, c.rows, c.width, c.height, platform::shown_shape(c.width, c.height, c.aspect));
    EXPECT_EQ(layout.cells, c.cells) << layout.cells.first_column << "," << layout.cells.first_row << " "
                                     << layout.cells.columns << "x" << layout.cells.rows;
    EXPECT_EQ(layout.status_row, c.status_row);
    EXPECT_EQ(layout.status_columns, c.status_row < 0 ? 0 : c.columns);
    EXPECT_EQ(layout.samples.size(), static_cast<std::size_t>(c.cells.columns * c.cells.rows));
    EXPECT_EQ(layout.picture_width, c.width);
    EXPECT_EQ(layout.picture_height, c.height);
  }
}

// Palette letters, as in terminal_frame_test.cpp; index 9, the bytes between
// rows of a picture with a wider stride, is a colour no case expects.
constexpr std::string_view LETTERS = "krgb";
constexpr std::uint8_t BETWEEN_ROWS = 9;

std::array<std::uint32_t, 256> letter_palette() {
  std::array<std::uint32_t, 256> palette{};
  palette.fill(0xFF123456);
  palette[0] = 0xFF000000;
  palette[1] = 0xFFFF0000;
  palette[2] = 0xFF00FF00;
  palette[3] = 0xFF0000FF;
  palette[BETWEEN_ROWS] = 0xFFFFFF00;
  return palette;
}

// A picture of one pixel per letter, rows parted by '/', its rows `stride`
// bytes apart (its width when 0). It holds exactly the bytes up to the end of
// its last row, so that a read past them shows under the sanitizers.
struct LetterPicture {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint32_t, 256> palette = letter_palette();
  base::Picture view;

  explicit LetterPicture(std::string_view letters, std::size_t stride = 0) {
    std::vector<std::string_view> rows;
    for (std::size_t start = 0;;) {
      const std::size_t end = letters.find('/', start);
      rows.push_back(letters.substr(start, end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    const std::size_t width = rows[0].size();
    if (stride == 0) stride = width;
    bytes.assign((rows.size() - 1) * stride + width, BETWEEN_ROWS);
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        bytes[y * stride + x] = static_cast<std::uint8_t>(LETTERS.find(rows[y][x]));
      }
    }
    view = {bytes.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(rows.size()), stride,
            palette.data()};
  }
};

// 7 x 3 cells: a 5 x 4 picture of square pixels takes 5 x 4 half-cells of the
// 7 x 4 above the status line, one pixel each, at columns 2 to 6.
TerminalLayout seven_by_three() { return platform::terminal_view_layout(7, 3, 5, 4, {5, 4}); }

std::string view_frame(const TerminalLayout& layout, std::string_view letters, const std::string& status,
                       TerminalShown& shown, std::size_t stride = 0) {
  const LetterPicture picture(letters, stride);
  std::string out = "left over";
  platform::terminal_frame(layout, ColourMode::Direct24, picture.view, status, shown, out);
  return out;
}

std::string status_only(const TerminalLayout& layout, const std::string& status, TerminalShown& shown) {
  std::string out = "left over";
  platform::terminal_status(layout, status, shown, out);
  return out;
}

const char RED[] = "rrrrr/rrrrr/rrrrr/rrrrr";
// The whole screen: cleared to black, the red picture, then the status line
// (ESC[0m: the terminal's own colours; ESC[K: the rest of the line cleared).
const std::string RED_WITH_PLAY =
    "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H\x1b[48;2;255;0;0m     \x1b[2;2H     \x1b[3;1H\x1b[0mplay\x1b[K";

TEST(TerminalView, DrawsTheStatusLineUnderThePictureOnlyWhenItChanges) {
  const TerminalLayout layout = seven_by_three();
  TerminalShown shown;
  EXPECT_EQ(view_frame(layout, RED, "play", shown), RED_WITH_PLAY);
  EXPECT_EQ(view_frame(layout, RED, "play", shown), "");
  EXPECT_EQ(status_only(layout, "play", shown), "");
  EXPECT_EQ(view_frame(layout, RED, "pause", shown), "\x1b[3;1H\x1b[0mpause\x1b[K");
  EXPECT_EQ(status_only(layout, "play", shown), "\x1b[3;1H\x1b[0mplay\x1b[K");
  // The status line left the terminal in its own colours: a cell drawn next
  // sets both of its colours, though the red background was set before.
  EXPECT_EQ(view_frame(layout, "grrrr/rrrrr/rrrrr/rrrrr", "play", shown),
            "\x1b[1;2H\x1b[38;2;0;255;0;48;2;255;0;0m\xe2\x96\x80");
  // A resize or a resume draws both whole again.
  shown.known = false;
  EXPECT_EQ(view_frame(layout, RED, "play", shown), RED_WITH_PLAY);
}

TEST(TerminalView, StatusLineIsCutToTheTerminalsWidth) {
  const struct {
    const char* status;
    std::string expected;
  } cases[] = {
      {"", "\x1b[3;1H\x1b[0m\x1b[K"},
      {"123456", "\x1b[3;1H\x1b[0m123456\x1b[K"},
      // Seven characters reach the last column, where ESC[K would clear the
      // last one.
      {"1234567", "\x1b[3;1H\x1b[0m1234567"},
      {"123456789", "\x1b[3;1H\x1b[0m1234567"},
      {"caf\xc3\xa9 12345", "\x1b[3;1H\x1b[0mcaf\xc3\xa9 12"},
      {"a\x1b[2Jb", "\x1b[3;1H\x1b[0ma?[2Jb\x1b[K"},
      // 8-bit controls, as characters (U+009F) or as bytes of their own, and
      // bytes that are no whole character: each shown as '?'.
      {"a\xc2\x9f\x9f\x9bz", "\x1b[3;1H\x1b[0ma???z\x1b[K"},
      {"\xe2\x96x\xc3", "\x1b[3;1H\x1b[0m??x?\x1b[K"},
      {"\xed\xa0\x80\xf0\x9f\x8e\x9e", "\x1b[3;1H\x1b[0m???\xf0\x9f\x8e\x9e\x1b[K"},
  };
  const TerminalLayout layout = seven_by_three();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TerminalShown shown;
    view_frame(layout, RED, "before", shown);
    EXPECT_EQ(status_only(layout, c.status, shown), c.expected);
  }
}

TEST(TerminalView, StatusBeforeAnythingIsShownWaitsForTheWholeScreen) {
  const TerminalLayout layout = seven_by_three();
  TerminalShown shown;
  EXPECT_EQ(status_only(layout, "play", shown), "");
  EXPECT_EQ(view_frame(layout, RED, "play", shown), RED_WITH_PLAY);
}

TEST(TerminalView, FliplayersLayoutHasNoStatusLine) {
  const TerminalLayout layout = platform::terminal_layout(7, 2);
  TerminalShown shown;
  const LetterPicture picture(RED);
  std::string out;
  // The 320 x 200 layout samples a 320 x 200 picture; here one red one.
  std::vector<std::uint8_t> memory(320 * 200, 1);
  platform::terminal_frame(layout, ColourMode::Direct24, memory.data(), picture.palette.data(), shown, out);
  EXPECT_EQ(out, "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H\x1b[48;2;255;0;0m     \x1b[2;2H     ");
  platform::terminal_status(layout, "play", shown, out);
  EXPECT_EQ(out, "");
}

TEST(TerminalView, RowsFurtherApartThanTheWidthAreReadAtTheirStride) {
  const TerminalLayout layout = seven_by_three();
  const char picture[] = "rgbkr/grrrr/rrrrb/kkggr";
  for (const std::size_t stride : {std::size_t{5}, std::size_t{6}, std::size_t{64}}) {
    SCOPED_TRACE(stride);
    TerminalShown shown;
    EXPECT_EQ(view_frame(layout, picture, "", shown, stride),
              "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H"
              "\x1b[38;2;255;0;0;48;2;0;255;0m\xe2\x96\x80"  // r over g
              "\xe2\x96\x84"                                 // g over r
              "\x1b[48;2;0;0;255m\xe2\x96\x84"               // b over r
              "\x1b[48;2;0;0;0m\xe2\x96\x84"                 // k over r
              "\xe2\x96\x88"                                 // r over r
              "\x1b[2;2H\xe2\x96\x80\xe2\x96\x80"            // r over k, twice
              "\x1b[48;2;0;255;0m\xe2\x96\x80\xe2\x96\x80"   // r over g, twice
              "\x1b[48;2;0;0;255m\xe2\x96\x84"               // b over r
              "\x1b[3;1H\x1b[0m\x1b[K");
  }
}

TEST(TerminalView, KeepStepBoundsTheKeptPixels) {
  const struct {
    int width;
    int height;
    int step;
  } cases[] = {
      {320, 200, 1},   {1024, 1024, 1}, {2048, 512, 1},     {65535, 1, 1}, {1025, 1024, 2},
      {2048, 2048, 2}, {2049, 2048, 3}, {65535, 65535, 64}, {0, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(platform::keep_step(c.width, c.height), c.step);
  }
}

TEST(TerminalView, KeptPictureIsPackedAndOutlivesTheCallersBuffer) {
  platform::KeptPicture kept;
  {
    const LetterPicture picture("rgb/bkr", 8);
    platform::keep_picture(picture.view, kept);
  }
  EXPECT_EQ(kept.copy.width, 3u);
  EXPECT_EQ(kept.copy.height, 2u);
  EXPECT_EQ(kept.source_width, 3);
  EXPECT_EQ(kept.source_height, 2);
  EXPECT_EQ(kept.copy.indices, (std::vector<std::uint8_t>{1, 2, 3, 3, 0, 1}));
  EXPECT_EQ(kept.copy.palette, letter_palette());
  const base::Picture view = kept.copy.picture();
  EXPECT_EQ(view.stride, 3u);
  EXPECT_EQ(view.indices, kept.copy.indices.data());

  platform::keep_picture(base::Picture{}, kept);
  EXPECT_EQ(kept.copy.width, 0u);
  EXPECT_EQ(kept.copy.height, 0u);
  EXPECT_TRUE(kept.copy.indices.empty());
}

TEST(TerminalView, APictureOverTheBoundIsKeptAtEveryStepthPixel) {
  // 2049 x 1030 needs a step of 2: 1025 x 515 pixels kept, the last column
  // and row included.
  const std::uint32_t width = 2049, height = 1030;
  const std::size_t stride = 2050;
  std::vector<std::uint8_t> bytes((height - 1) * stride + width);
  auto pixel = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 13); };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) bytes[y * stride + x] = pixel(x, y);
  }
  const auto palette = letter_palette();
  platform::KeptPicture kept;
  platform::keep_picture({bytes.data(), width, height, stride, palette.data()}, kept);
  ASSERT_EQ(kept.copy.width, 1025u);
  ASSERT_EQ(kept.copy.height, 515u);
  EXPECT_EQ(kept.source_width, 2049);
  EXPECT_EQ(kept.source_height, 1030);
  for (std::uint32_t y = 0; y < kept.copy.height; ++y) {
    for (std::uint32_t x = 0; x < kept.copy.width; ++x) {
      ASSERT_EQ(kept.copy.indices[y * kept.copy.width + x], pixel(2 * x, 2 * y)) << x << "," << y;
    }
  }
}

}  // namespace
