#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/terminal/sixel.h"

namespace {

using platform::graphics::fit_pixels;
using platform::graphics::PixelArea;
using platform::graphics::PixelFit;
using platform::graphics::SixelEncoder;
using platform::graphics::SixelRegisters;

constexpr std::uint32_t RED = 0xFFFF0000u;
constexpr std::uint32_t BLUE = 0xFF0000FFu;
constexpr std::uint32_t ODD = 0xFF123456u;  // 7%, 20%, 34% to the nearest

using TestPicture = base::PictureCopy;

TestPicture filled(std::uint32_t width, std::uint32_t height, std::uint8_t index) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.indices.assign(static_cast<std::size_t>(width) * height, index);
  p.palette[1] = RED;
  p.palette[2] = BLUE;
  p.palette[3] = ODD;
  return p;
}

// A fit of the picture one target pixel to a source pixel, in cells of
// `cell_width` x `cell_height` from the top-left.
PixelFit one_to_one(const TestPicture& p, int cell_width, int cell_height) {
  const int columns = (static_cast<int>(p.width) + cell_width - 1) / cell_width;
  const int rows = (static_cast<int>(p.height) + cell_height - 1) / cell_height;
  PixelFit fit = fit_pixels({columns, rows, cell_width, cell_height}, static_cast<int>(p.width),
                            static_cast<int>(p.height), {1, 1});
  EXPECT_EQ(fit.width, static_cast<int>(p.width));
  EXPECT_EQ(fit.height, static_cast<int>(p.height));
  return fit;
}

TEST(SixelEncoder, OneBandOfTwoColoursWithRepeatsAndRegistersInPercent) {
  // Red on the top three rows, blue on the bottom three: bits 1+2+4 ('F')
  // and 8+16+32 ('w'), each four times.
  TestPicture p = filled(4, 6, 1);
  for (std::size_t i = 12; i < 24; ++i) p.indices[i] = 2;
  SixelEncoder encoder;
  std::string out;
  encoder.encode(p.picture(), one_to_one(p, 4, 6), out);
  EXPECT_EQ(out, "\x1b[1;1H\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#2;2;0;0;100#1!4F$#2!4w\x1b\\");
}

TEST(SixelEncoder, RunsShorterThanFourAreWrittenOutAndRegistersDefinedFirst) {
  // Row 0: 3 3 3 1 1 1 1 1 3; rows 1-5 all 3. Two bands (12 rows), each
  // selecting register 3, defined once before both.
  TestPicture p = filled(9, 12, 3);
  for (std::size_t x = 3; x < 8; ++x) p.indices[x] = 1;
  SixelEncoder encoder;
  std::string out;
  encoder.encode(p.picture(), one_to_one(p, 9, 6), out);
  // Register 1 starts at column 3 (???) with bit 1 ('@') five times; register
  // 3 has all six rows ('~') but row 0 ('}') from 3 to 7.
  EXPECT_EQ(out,
            "\x1b[1;1H\x1bP0;1;0q\"1;1;9;12"
            "#1;2;100;0;0#3;2;7;20;34#1???"
            "!5@$#3~~~!5}~"
            "-#3!9~\x1b\\");
}

TEST(SixelEncoder, LaterFramesSendOnlyTheCellRowsThatChanged) {
  // Three cell rows 6 pixels tall.
  TestPicture p = filled(4, 18, 1);
  const PixelFit fit = one_to_one(p, 4, 6);
  SixelEncoder encoder;
  std::string out;
  encoder.encode(p.picture(), fit, out);
  encoder.encode(p.picture(), fit, out);
  EXPECT_EQ(out, "") << "nothing changed";

  p.indices[4 * 7 + 2] = 2;  // row 7, in the second cell row
  encoder.encode(p.picture(), fit, out);
  // Register 1 lacks row 1 at column 2 ('|'), which register 2 has ('A').
  EXPECT_EQ(out, "\x1b[2;1H\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#2;2;0;0;100#1~~|~$#2??A\x1b\\");

  // A colour change shows where the colour is: the second cell row again.
  p.palette[2] = ODD;
  encoder.encode(p.picture(), fit, out);
  EXPECT_EQ(out, "\x1b[2;1H\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#2;2;7;20;34#1~~|~$#2??A\x1b\\");

  // Two runs of changed cell rows, two images.
  p.indices[0] = 2;
  p.indices[4 * 17 + 3] = 2;
  encoder.encode(p.picture(), fit, out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#2;2;7;20;34#1}~~~$#2@\x1b\\"
            "\x1b[3;1H\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#2;2;7;20;34#1~~~^$#2???_\x1b\\");

  // After a reset, the whole picture.
  encoder.reset();
  encoder.encode(p.picture(), fit, out);
  EXPECT_EQ(out.rfind("\x1b[1;1H\x1bP0;1;0q\"1;1;4;18#", 0), 0u) << out;
}

// A terminal's screen of pixels, painted by a sixel reader written from the
// format's plain meaning: cursor moves (ESC [ row ; column H) place the next
// image at a cell's top-left; in an image, #r;2;R;G;B defines register r in
// percent and #r selects it, each character from '?' on sets the pixels of
// its bits (the top row in the low bit) in one column and moves right, !n c
// repeats c n times, $ goes back to the left edge and - down six rows.
// Definitions come before the first pixels, as xterm needs.
// Pixels hold the percents as 0xRRGGBB; UNPAINTED where nothing was drawn.
constexpr std::uint32_t UNPAINTED = 0xFF000000u;

struct Screen {
  int width;
  int height;
  int cell_width;
  int cell_height;
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), UNPAINTED);
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

int read_number(const std::string& s, std::size_t& at) {
  int value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
  return value;
}

void read_sixel(const std::string& bytes, Screen& screen) {
  std::size_t at = 0;
  int origin_x = 0;
  int origin_y = 0;
  while (at < bytes.size()) {
    ASSERT_EQ(bytes[at], '\x1b') << "at " << at;
    ++at;
    if (bytes[at] == '[') {
      ++at;
      const int row = read_number(bytes, at);
      ASSERT_EQ(bytes[at++], ';');
      const int column = read_number(bytes, at);
      ASSERT_EQ(bytes[at++], 'H');
      origin_x = (column - 1) * screen.cell_width;
      origin_y = (row - 1) * screen.cell_height;
      continue;
    }
    ASSERT_EQ(bytes.compare(at, 7, "P0;1;0q"), 0) << "at " << at;
    at += 7;
    int raster_width = 0;
    int raster_height = 0;
    int x = 0;
    int band = 0;
    std::uint32_t colour = UNPAINTED;
    std::vector<std::uint32_t> registers(256, UNPAINTED);
    bool data_begun = false;
    const auto paint = [&](char c, int count) {
      data_begun = true;
      const int bits = c - '?';
      for (int i = 0; i < count; ++i, ++x) {
        for (int k = 0; k < 6; ++k) {
          if (!(bits & (1 << k))) continue;
          ASSERT_LT(x, raster_width);
          ASSERT_LT(band + k, raster_height);
          ASSERT_NE(colour, UNPAINTED) << "a pixel set with no register selected";
          screen.at(origin_x + x, origin_y + band + k) = colour;
        }
      }
    };
    for (;;) {
      ASSERT_LT(at, bytes.size()) << "no string terminator";
      const char c = bytes[at];
      if (c == '\x1b') {
        ASSERT_EQ(bytes[at + 1], '\\');
        at += 2;
        break;
      }
      ++at;
      if (c == '"') {
        EXPECT_EQ(read_number(bytes, at), 1);
        ASSERT_EQ(bytes[at++], ';');
        EXPECT_EQ(read_number(bytes, at), 1);
        ASSERT_EQ(bytes[at++], ';');
        raster_width = read_number(bytes, at);
        ASSERT_EQ(bytes[at++], ';');
        raster_height = read_number(bytes, at);
      } else if (c == '#') {
        const int r = read_number(bytes, at);
        if (bytes[at] == ';') {
          // xterm leaves a register defined after the image's first pixels in
          // its default colour.
          EXPECT_FALSE(data_begun) << "register " << r << " defined after the first pixels";
          ++at;
          ASSERT_EQ(read_number(bytes, at), 2) << "RGB";
          std::uint32_t rgb = 0;
          for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(bytes[at++], ';');
            const int percent = read_number(bytes, at);
            ASSERT_LE(percent, 100);
            rgb = rgb << 8 | static_cast<std::uint32_t>(percent);
          }
          registers[static_cast<std::size_t>(r)] = rgb;
        }
        colour = registers[static_cast<std::size_t>(r)];
      } else if (c == '!') {
        const int count = read_number(bytes, at);
        paint(bytes[at++], count);
      } else if (c == '$') {
        x = 0;
      } else if (c == '-') {
        x = 0;
        band += 6;
      } else {
        ASSERT_TRUE(c >= '?' && c <= '~') << "byte " << static_cast<int>(c);
        paint(c, 1);
      }
    }
  }
}

std::uint32_t in_percent(std::uint32_t rgb) {
  using platform::graphics::sixel_percent;
  return static_cast<std::uint32_t>(sixel_percent(static_cast<std::uint8_t>(rgb >> 16))) << 16 |
         static_cast<std::uint32_t>(sixel_percent(static_cast<std::uint8_t>(rgb >> 8))) << 8 |
         static_cast<std::uint32_t>(sixel_percent(static_cast<std::uint8_t>(rgb)));
}

// Every pixel of the screen as the picture should leave it: inside the fit,
// the source pixel's colour in percent (through `registers` when given);
// outside, what `outside` says.
void expect_screen_shows(Screen& screen, const PixelFit& fit, const TestPicture& p,
                         const SixelRegisters* registers, bool outside_unpainted) {
  int wrong = 0;
  const int left = fit.first_column * fit.cell_width + fit.offset_x;
  const int top = fit.first_row * fit.cell_height + fit.offset_y;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const bool inside = x >= left && x < left + fit.width && y >= top && y < top + fit.height;
      if (!inside) {
        if (outside_unpainted && screen.at(x, y) != UNPAINTED && ++wrong < 5)
          ADD_FAILURE() << "painted outside the picture at " << x << "," << y;
        continue;
      }
      const std::uint8_t index = p.picture().row(fit.source_row[static_cast<std::size_t>(
          y - top)])[fit.source_column[static_cast<std::size_t>(x - left)]];
      const std::uint32_t rgb =
          registers ? registers->colour[registers->of_index[index]] : p.palette[index] & 0xFFFFFFu;
      if (screen.at(x, y) != in_percent(rgb) && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << screen.at(x, y) << " for "
                      << in_percent(rgb);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TestPicture noise(std::uint32_t width, std::uint32_t height, int colours, std::uint32_t seed) {
  TestPicture p = filled(width, height, 0);
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (auto& index : p.indices)
    index = static_cast<std::uint8_t>(next() % static_cast<std::uint32_t>(colours));
  for (auto& colour : p.palette) colour = 0xFF000000u | (next() & 0xFFFFFFu);
  return p;
}

TEST(SixelEncoder, ReadBackShowsEveryPixelThroughWholeFramesAndUpdates) {
  struct Case {
    const char* name;
    PixelArea area;
    platform::graphics::PixelAspect aspect;
  } cases[] = {
      // Shown at 5:6 in cells 7 x 9: bars left and right, 1 pixel into column 2.
      {"wide area", {13, 5, 7, 9}, {5, 6}},
      // Square pixels in cells 8 x 7: 48 x 30, 2 pixels into cell row 2.
      {"tall area", {6, 9, 8, 7}, {1, 1}},
      // Shrunk: some source pixels are not shown at all.
      {"shrunk", {3, 2, 8, 8}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPicture p = noise(37, 23, 40, 7);
    const PixelFit fit = fit_pixels(c.area, 37, 23, c.aspect);
    ASSERT_FALSE(fit.empty());
    Screen screen{c.area.columns * c.area.cell_width, c.area.rows * c.area.cell_height, c.area.cell_width,
                  c.area.cell_height};
    SixelEncoder encoder;
    std::string out;
    encoder.encode(p.picture(), fit, out);
    read_sixel(out, screen);
    expect_screen_shows(screen, fit, p, nullptr, true);

    // A few pixels change: the update alone, read onto a blank screen,
    // paints only the cell rows they touch, and onto the first, leaves the
    // screen showing the new picture.
    for (std::uint32_t x = 5; x < 9; ++x) p.indices[10 * 37 + x] = 39;
    p.indices[22 * 37 + 36] = 38;
    encoder.encode(p.picture(), fit, out);
    Screen alone{screen.width, screen.height, screen.cell_width, screen.cell_height};
    read_sixel(out, alone);
    const auto rows_a = cell_rows_touched(fit, {5, 10, 4, 1});
    const auto rows_b = cell_rows_touched(fit, {36, 22, 1, 1});
    for (int y = 0; y < alone.height; ++y) {
      const int row = y / alone.cell_height;
      const bool changed =
          (row >= rows_a.first && row < rows_a.end) || (row >= rows_b.first && row < rows_b.end);
      for (int x = 0; x < alone.width; ++x) {
        if (!changed) {
          ASSERT_EQ(alone.at(x, y), UNPAINTED) << x << "," << y;
        }
      }
    }
    read_sixel(out, screen);
    expect_screen_shows(screen, fit, p, nullptr, true);

    // A palette change.
    p.palette[p.indices[0]] = 0xFF808080u;
    encoder.encode(p.picture(), fit, out);
    read_sixel(out, screen);
    expect_screen_shows(screen, fit, p, nullptr, true);
  }
}

TEST(SixelEncoder, FewerRegistersShowTheNearestOfAsManyColours) {
  const PixelArea area{10, 4, 8, 10};
  // Twelve colours fit 16 registers exactly.
  {
    TestPicture p = noise(40, 30, 12, 3);
    const PixelFit fit = fit_pixels(area, 40, 30, {1, 1});
    Screen screen{80, 40, 8, 10};
    SixelEncoder encoder(16);
    std::string out;
    encoder.encode(p.picture(), fit, out);
    read_sixel(out, screen);
    expect_screen_shows(screen, fit, p, nullptr, true);
  }
  // Forty colours in 16 registers: at most 16 colours shown, each pixel the
  // register its index was given, and that register the nearest of them.
  TestPicture p = noise(40, 30, 40, 5);
  const PixelFit fit = fit_pixels(area, 40, 30, {1, 1});
  const SixelRegisters registers = platform::graphics::sixel_registers(p.picture(), 16);
  ASSERT_EQ(registers.count, 16);
  Screen screen{80, 40, 8, 10};
  SixelEncoder encoder(16);
  std::string out;
  encoder.encode(p.picture(), fit, out);
  read_sixel(out, screen);
  expect_screen_shows(screen, fit, p, &registers, true);
  std::set<std::uint32_t> shown(screen.pixels.begin(), screen.pixels.end());
  shown.erase(UNPAINTED);
  EXPECT_LE(shown.size(), 16u);
  EXPECT_GT(shown.size(), 8u) << "the registers are used";
  const auto distance = [](std::uint32_t a, std::uint32_t b) {
    long long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const long long d = static_cast<long long>((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  for (int index = 0; index < 40; ++index) {
    const std::uint32_t rgb = p.palette[static_cast<std::size_t>(index)] & 0xFFFFFFu;
    const std::uint32_t given = registers.colour[registers.of_index[static_cast<std::size_t>(index)]];
    for (int r = 0; r < registers.count; ++r)
      EXPECT_LE(distance(rgb, given), distance(rgb, registers.colour[static_cast<std::size_t>(r)])) << index;
  }

  // A new palette moves the registers: the whole picture is sent again.
  p.palette[0] = 0xFFFFFFFFu;
  encoder.encode(p.picture(), fit, out);
  // 53 x 40, 13 pixels in: 5 into the second column.
  EXPECT_EQ(out.rfind("\x1b[1;2H\x1bP0;1;0q\"1;1;58;40#", 0), 0u);
  const SixelRegisters moved = platform::graphics::sixel_registers(p.picture(), 16);
  read_sixel(out, screen);
  expect_screen_shows(screen, fit, p, &moved, true);
}

}  // namespace
