// The bytes the terminal host writes for a picture: where the cursor goes,
// which cells are skipped, which character and colours draw a cell, and the
// full redraw after a resize or a resume.
#include "platform/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/video.h"

namespace {

using platform::TerminalLayout;
using platform::TerminalShown;

// A picture as a grid of palette letters, rows parted by '/', stretched over
// the 320 x 200 pixels. The grids below have one letter per half-cell of the
// picture (the top and bottom of a cell are two rows of letters), except
// where a case says otherwise.
using Picture = std::string;

// Palette index = position of the letter; 'R' is a second index with the
// colour of 'r', so cells compare by colour rather than by index, and 'd' a
// red so near that the 256-colour palette shows it as 'r'.
constexpr std::string_view LETTERS = "krgbRd";

std::array<std::uint32_t, platform::DAC_ENTRIES> letter_palette() {
  std::array<std::uint32_t, platform::DAC_ENTRIES> palette{};
  // Entries the pictures never use are a colour no case expects.
  palette.fill(0xFF123456);
  palette[0] = 0xFF000000;  // k: black
  palette[1] = 0xFFFF0000;  // r: red
  palette[2] = 0xFF00FF00;  // g: green
  palette[3] = 0xFF0000FF;  // b: blue
  palette[4] = 0xFFFF0000;  // R: red again
  palette[5] = 0xFFF00000;  // d: nearly red
  return palette;
}

// The grid's rows as palette indexes.
std::vector<std::vector<std::uint8_t>> index_rows(const Picture& picture) {
  std::vector<std::vector<std::uint8_t>> rows(1);
  for (const char letter : picture) {
    if (letter == '/') {
      rows.emplace_back();
      continue;
    }
    const std::size_t index = LETTERS.find(letter);
    if (index == std::string_view::npos) ADD_FAILURE() << "no palette letter " << letter;
    rows.back().push_back(static_cast<std::uint8_t>(index));
  }
  return rows;
}

// Exactly the visible bytes, so that a read past them shows under the
// sanitizers.
std::vector<std::uint8_t> display_memory_of(const Picture& picture) {
  const std::vector<std::vector<std::uint8_t>> rows = index_rows(picture);
  std::vector<std::uint8_t> memory(platform::VISIBLE_BYTES);
  for (std::size_t y = 0; y < platform::SCREEN_HEIGHT; ++y) {
    const std::vector<std::uint8_t>& indexes = rows[y * rows.size() / platform::SCREEN_HEIGHT];
    for (std::size_t x = 0; x < platform::SCREEN_WIDTH; ++x) {
      memory[y * platform::SCREEN_WIDTH + x] = indexes[x * indexes.size() / platform::SCREEN_WIDTH];
    }
  }
  return memory;
}

std::string frame(const TerminalLayout& layout, const Picture& picture, TerminalShown& shown,
                  platform::ColourMode mode = platform::ColourMode::Direct24) {
  const auto palette = letter_palette();
  const std::vector<std::uint8_t> memory = display_memory_of(picture);
  std::string out = "left over from the frame before";
  platform::terminal_frame(layout, mode, memory.data(), palette.data(), shown, out);
  return out;
}

// In the expected bytes: ESC[r;cH places the cursor (1-based), ESC[C and
// ESC[nC move it 1 and n columns on, ESC[38;2;r;g;bm and ESC[48;2;r;g;bm set
// the foreground and background, ESC[48;2;0;0;0mESC[2J clears to black.
struct FrameCase {
  const char* what;
  int columns;
  int rows;
  Picture before;  // drawn first, from nothing known; no frame before when empty
  bool resumed;    // the terminal forgot what it showed, between the two frames
  Picture picture;
  std::string expected;  // inside the update; empty for no bytes at all
  platform::ColourMode mode = platform::ColourMode::Direct24;
};

void check_frames(const std::vector<FrameCase>& cases) {
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalLayout layout = platform::terminal_layout(c.columns, c.rows);
    TerminalShown shown;
    if (!c.before.empty()) frame(layout, c.before, shown, c.mode);
    if (c.resumed) shown.known = false;
    EXPECT_EQ(frame(layout, c.picture, shown, c.mode), c.expected);
    // Once drawn, the same picture again needs nothing.
    EXPECT_EQ(frame(layout, c.picture, shown, c.mode), "");
  }
}

// In 7 x 2 cells the picture is 5 x 4 half-cells (64 x 50 pixels each) at
// columns 2 to 6, with a column of black border on either side.
const Picture BLACK = "kkkkk/kkkkk/kkkkk/kkkkk";
const Picture RED = "rrrrr/rrrrr/rrrrr/rrrrr";

TEST(TerminalFrame, FullRedrawClearsToBlackAndDrawsEveryPictureCell) {
  check_frames({
      {"black needs no colour on the cleared screen", 7, 2, "", false, BLACK,
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H     \x1b[2;2H     "},
      {"one background colour serves the whole picture", 7, 2, "", false, RED,
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H\x1b[48;2;255;0;0m     \x1b[2;2H     "},
      {"after a resume, an unchanged picture is drawn again", 7, 2, RED, true, RED,
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;2H\x1b[48;2;255;0;0m     \x1b[2;2H     "},
      // 5 x 4 cells: 5 x 8 half-cells hold a picture 4 high, from half-row 2.
      {"a tall terminal centres the picture on rows 2 and 3", 5, 4, "", false, RED,
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[2;1H\x1b[48;2;255;0;0m     \x1b[3;1H     "},
      // 4 x 2 cells: the picture is 3 half-rows high, the last one border; one
      // letter for the whole picture.
      {"a picture ending on a half-row shares its last cells with the border", 4, 2, "", false, "r",
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;1H\x1b[48;2;255;0;0m    \x1b[2;1H\x1b[38;2;0;0;0m▄▄▄▄"},
      // 1 x 1 cell: one half-cell of picture, all 320 x 200 pixels, over one of
      // border; the letters part the pixels into columns.
      {"a half-cell averages its pixels, a half rounding up", 1, 1, "", false, "rk",
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;1H\x1b[38;2;128;0;0m▀"},
      {"each channel is averaged apart", 1, 1, "", false, "rgbk",
       "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;1H\x1b[38;2;64;64;64m▀"},
  });
}

// After RED the terminal's background is red and its foreground unknown.
TEST(TerminalFrame, SkipsUnchangedCellsAndMovesTheCursorTheShortestWay) {
  check_frames({
      {"an unchanged picture writes nothing at all", 7, 2, RED, false, RED, ""},
      {"another palette index of the same colour writes nothing", 7, 2, RED, false, "RRRRR/rrrrr/rrrRR/rrrrr",
       ""},
      {"one changed cell is placed and drawn alone", 7, 2, RED, false, "rrrrr/rrrrr/rrgrr/rrgrr",
       "\x1b[2;4H\x1b[48;2;0;255;0m "},
      {"neighbouring cells need no move", 7, 2, RED, false, "ggrrr/ggrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[48;2;0;255;0m  "},
      {"one skipped cell is crossed with ESC[C", 7, 2, RED, false, "grgrr/grgrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[48;2;0;255;0m \x1b[C "},
      {"two skipped cells are crossed with ESC[2C", 7, 2, RED, false, "grrgr/grrgr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[48;2;0;255;0m \x1b[2C "},
      {"three skipped cells are crossed with ESC[3C", 7, 2, RED, false, "grrrg/grrrg/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[48;2;0;255;0m \x1b[3C "},
      {"a change to the left on the next row is placed afresh", 7, 2, RED, false, "rrrrg/rrrrg/grrrr/grrrr",
       "\x1b[1;6H\x1b[48;2;0;255;0m \x1b[2;2H "},
      {"a change to the right on the next row is placed afresh too", 7, 2, RED, false,
       "grrrr/grrrr/rrrgr/rrrgr", "\x1b[1;2H\x1b[48;2;0;255;0m \x1b[2;5H "},
  });
}

TEST(TerminalFrame, DrawsEachCellWithTheFewestColourChanges) {
  check_frames({
      {"upper half when the bottom is the background already", 7, 2, RED, false, "grrrr/rrrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[38;2;0;255;0m▀"},
      {"lower half when the top is the background already", 7, 2, RED, false, "rrrrr/grrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[38;2;0;255;0m▄"},
      {"the opposite half keeps both colours of the cell before", 7, 2, RED, false, "grrrr/rgrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[38;2;0;255;0m▀▄"},
      {"a tie takes the upper half, both colours in one escape", 7, 2, BLACK, false,
       "rkkkk/gkkkk/kkkkk/kkkkk", "\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;255;0m▀"},
      {"a whole cell of the foreground is a full block", 7, 2, RED, false, "ggrrr/rgrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[38;2;0;255;0m▀█"},
      {"a whole cell of the background is a space", 7, 2, "ggggg/ggggg/ggggg/ggggg", false,
       "rkggg/kkggg/ggggg/ggggg", "\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;0;0m▀ "},
      {"a whole cell of a new colour sets only the background", 7, 2, RED, false, "brrrr/brrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[48;2;0;0;255m "},
      // The frame before ends with a lower half in green on red.
      {"colours set by the frame before are not set again", 7, 2, "rrrrr/rrrrr/rrrrr/rrrrg", false,
       "grrrr/rrrrr/rrrrr/rrrrg", "\x1b[1;2H▀"},
  });
}

TEST(TerminalFrame, ShownStateFromAnotherSizeIsDrawnAfresh) {
  // 7 x 2 and 4 x 2 cells hold 10 and 8 picture cells.
  TerminalShown shown;
  frame(platform::terminal_layout(7, 2), RED, shown);
  ASSERT_TRUE(shown.known);
  EXPECT_EQ(frame(platform::terminal_layout(4, 2), "r", shown),
            "\x1b[48;2;0;0;0m\x1b[2J\x1b[1;1H\x1b[48;2;255;0;0m    \x1b[2;1H\x1b[38;2;0;0;0m▄▄▄▄");
}

// In the 256-colour palette, ESC[38;5;Nm and ESC[48;5;Nm set the colours;
// black is 16, red 196, green 46 (see terminal_colours_test.cpp).
constexpr platform::ColourMode PALETTE = platform::ColourMode::Palette256;

TEST(TerminalFrame, ThePaletteModeDrawsAndComparesTheNearestPaletteColours) {
  check_frames({
      {"the border is cleared to the cube's black", 7, 2, "", false, RED,
       "\x1b[48;5;16m\x1b[2J\x1b[1;2H\x1b[48;5;196m     \x1b[2;2H     ", PALETTE},
      {"black needs no colour on the cleared screen", 7, 2, "", false, BLACK,
       "\x1b[48;5;16m\x1b[2J\x1b[1;2H     \x1b[2;2H     ", PALETTE},
      {"a change the palette cannot show writes nothing", 7, 2, RED, false, "ddddd/rrrrr/rrrdd/rrrrr", "",
       PALETTE},
      {"one changed cell is placed and drawn alone", 7, 2, RED, false, "rrrrr/rrrrr/rrgrr/rrgrr",
       "\x1b[2;4H\x1b[48;5;46m ", PALETTE},
      {"upper half when the bottom is the background already", 7, 2, RED, false, "grrrr/rrrrr/rrrrr/rrrrr",
       "\x1b[1;2H\x1b[38;5;46m\xe2\x96\x80", PALETTE},
      {"both colours in one escape", 7, 2, BLACK, false, "rkkkk/gkkkk/kkkkk/kkkkk",
       "\x1b[1;2H\x1b[38;5;196;48;5;46m\xe2\x96\x80", PALETTE},
      // The average (128, 0, 0) is nearest the cube's (135, 0, 0), index 88.
      {"a half-cell's average is taken to the palette", 1, 1, "", false, "rk",
       "\x1b[48;5;16m\x1b[2J\x1b[1;1H\x1b[38;5;88m\xe2\x96\x80", PALETTE},
  });
}

}  // namespace
