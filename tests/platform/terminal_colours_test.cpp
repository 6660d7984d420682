// The terminal's colour mode, and the colour of the 256-colour palette that
// each 24-bit colour is shown as.
#include "platform/terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::ColourMode;

TEST(TerminalColours, OnlyCOLORTERMTruecolorOr24bitGives24BitColour) {
  const struct {
    const char* colorterm;
    ColourMode mode;
  } cases[] = {
      {"truecolor", ColourMode::Direct24},    {"24bit", ColourMode::Direct24},
      {nullptr, ColourMode::Palette256},      {"", ColourMode::Palette256},
      {"yes", ColourMode::Palette256},        {"256", ColourMode::Palette256},
      {"truecolour", ColourMode::Palette256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorterm ? c.colorterm : "(unset)");
    EXPECT_EQ(platform::colour_mode_for(c.colorterm), c.mode);
  }
}

struct NearestCase {
  const char* what;
  std::uint32_t rgb;
  int index;
};

// The cube is 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215, 255;
// the grey ramp 232 + i is 8 + 10i.
const NearestCase NEAREST_CASES[] = {
    {"cube black", 0x000000, 16},
    {"cube white", 0xFFFFFF, 231},
    {"cube red", 0xFF0000, 196},
    {"cube green", 0x00FF00, 46},
    {"cube blue", 0x0000FF, 21},
    {"a cube colour of three middle levels", 0x5F87AF, 67},
    {"a cube grey is the cube's, not the ramp's 98", 0x5F5F5F, 59},
    {"the first grey", 0x080808, 232},
    {"a middle grey", 0x808080, 244},
    {"the last grey", 0xEEEEEE, 255},
    // One channel at a time, on either side of the half-way point between two
    // levels; exactly half-way takes the lower level.
    {"47 is nearer 0", 0x2FFF00, 46},
    {"48 is nearer 95", 0x30FF00, 82},
    {"115 is half-way between 95 and 135", 0x73FF00, 82},
    {"116 is nearer 135", 0x74FF00, 118},
    {"155 is half-way between 135 and 175", 0x9B00FF, 93},
    {"156 is nearer 175", 0x9C00FF, 129},
    {"195 is half-way between 175 and 215", 0x00C3FF, 39},
    {"196 is nearer 215", 0x00C4FF, 45},
    {"235 is half-way between 215 and 255", 0x0000EB, 20},
    {"236 is nearer 255", 0x0000EC, 21},
    // Greys near the ends of the ramp, against the cube's black and white.
    {"4 is as near cube black as grey 8: the cube's lower index", 0x040404, 16},
    {"5 is nearer grey 8", 0x050505, 232},
    {"13 is half-way between greys 8 and 18", 0x0D0D0D, 232},
    {"246 is nearer grey 238", 0xF6F6F6, 255},
    {"247 is nearer cube white", 0xF7F7F7, 231},
    // Not quite grey: the ramp's nearest (128) is further than the cube's
    // (135, 135, 135).
    {"a bluish grey", 0x80808C, 102},
    // A colour near grey takes the ramp's grey nearest its mean, 34.7.
    {"a dark grey with a little blue", 0x202028, 235},
    {"a dark blue is the cube's", 0x00003C, 17},
};

TEST(TerminalColours, NearestPaletteIndexTakesTheNearerOfCubeAndGreyRamp) {
  for (const NearestCase& c : NEAREST_CASES) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::nearest_palette_index(c.rgb), c.index);
  }
}

// Against every cube colour and grey, by brute force: no index of 16 to 255
// is nearer than the one chosen, for colours across the whole cube.
TEST(TerminalColours, NoPaletteColourIsNearerThanTheOneChosen) {
  auto level_of = [](int index) {
    if (index >= 232) {
      const int grey = 8 + 10 * (index - 232);
      return std::uint32_t(grey) << 16 | std::uint32_t(grey) << 8 | std::uint32_t(grey);
    }
    constexpr int LEVELS[] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return std::uint32_t(LEVELS[cube / 36]) << 16 | std::uint32_t(LEVELS[cube / 6 % 6]) << 8 |
           std::uint32_t(LEVELS[cube % 6]);
  };
  auto distance = [](std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
      const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  for (int red = 0; red < 256; red += 7) {
    for (int green = 0; green < 256; green += 11) {
      for (int blue = 0; blue < 256; blue += 5) {
        const std::uint32_t rgb = std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | std::uint32_t(blue);
        const int chosen = platform::nearest_palette_index(rgb);
        ASSERT_GE(chosen, 16);
        ASSERT_LE(chosen, 255);
        int best = 16;
        for (int index = 17; index < 256; ++index) {
          if (distance(rgb, level_of(index)) < distance(rgb, level_of(best))) best = index;
        }
        ASSERT_EQ(distance(rgb, level_of(chosen)), distance(rgb, level_of(best))) << std::hex << rgb;
      }
    }
  }
}

}  // namespace
