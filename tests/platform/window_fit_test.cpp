// The window host's pure arithmetic: where the picture goes in the window,
// which window pixel shows which display pixel, the default window size, and
// the expansion of display memory through the DAC.
#include "platform/window/window_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/video.h"
#include "platform/window/expand_picture.h"

// Readable values in failure messages and test names.
namespace platform {
void PrintTo(const PictureRect& r, std::ostream* out) {
  *out << r.width << " x " << r.height << " at " << r.x << "," << r.y;
}
void PrintTo(const WindowPoint& p, std::ostream* out) { *out << p.x << "," << p.y; }
}  // namespace platform

namespace {

using platform::PictureRect;

struct FitCase {
  int window_width;
  int window_height;
  PictureRect expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.window_width << " x " << c.window_height; }

class FitPictureInWindow : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureInWindow, IsTheLargestCentred4By3Rectangle) {
  const FitCase& c = GetParam();
  EXPECT_EQ(platform::fit_picture_in_window(c.window_width, c.window_height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FitPictureInWindow,
    ::testing::Values(
        // Whole multiples of 320 x 240 are filled exactly, the tie included.
        FitCase{960, 720, {0, 0, 960, 720}}, FitCase{320, 240, {0, 0, 320, 240}},
        // Wider than 4:3: bars left and right.
        FitCase{1920, 1080, {240, 0, 1440, 1080}}, FitCase{1000, 500, {166, 0, 667, 500}},
        // Taller than 4:3: bars above and below.
        FitCase{1280, 1024, {0, 32, 1280, 960}}, FitCase{700, 900, {0, 187, 700, 525}},
        // One pixel off 4:3 either way.
        FitCase{321, 240, {0, 0, 320, 240}}, FitCase{320, 241, {0, 0, 320, 240}},
        // Rounded to the nearest pixel: 750.75 and 1334.67.
        FitCase{1001, 1000, {0, 124, 1001, 751}}, FitCase{2000, 1001, {332, 0, 1335, 1001}},
        // A rounded side never passes the window's own.
        FitCase{1, 1, {0, 0, 1, 1}}, FitCase{2, 1, {0, 0, 1, 1}},
        // Nothing to show in.
        FitCase{0, 0, {}}, FitCase{0, 480, {}}, FitCase{640, 0, {}}, FitCase{-5, 100, {}}),
    [](const ::testing::TestParamInfo<FitCase>& info) {
      const auto side = [](int length) {
        return length < 0 ? "minus" + std::to_string(-length) : std::to_string(length);
      };
      return side(info.param.window_width) + "x" + side(info.param.window_height);
    });

// Every window size: the picture lies inside, spans the window one way, is
// centred the other way, and keeps 4:3 to within rounding.
TEST(FitPictureInWindowSweep, FitsSpansCentresAndKeeps4By3) {
  for (int width = 1; width <= 700; width += 3) {
    for (int height = 1; height <= 700; height += 7) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height);
      const PictureRect r = platform::fit_picture_in_window(width, height);
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.width, width);
      ASSERT_LE(r.y + r.height, height);
      ASSERT_TRUE(r.width == width || r.height == height);
      const int right_bar = width - r.x - r.width;
      const int bottom_bar = height - r.y - r.height;
      ASSERT_TRUE(right_bar == r.x || right_bar == r.x + 1);
      ASSERT_TRUE(bottom_bar == r.y || bottom_bar == r.y + 1);
      // Rounding one side to the nearest pixel leaves 3w - 4h within 2.
      ASSERT_LE(std::abs(r.width * 3 - r.height * 4), 2);
    }
  }
}

// Nearest-neighbour scaling samples each window pixel at its centre; this is
// the display pixel it then shows, along one axis.
int sampled_source(int window_pixel, int picture_start, int picture_length, int source_length) {
  return static_cast<int>((window_pixel + 0.5 - picture_start) * source_length / picture_length);
}

TEST(SourcePixelCentre, ShowsThatPixelAtEveryScaleFromOne) {
  constexpr int WIDTH = static_cast<int>(platform::SCREEN_WIDTH);
  constexpr int HEIGHT = static_cast<int>(platform::SCREEN_HEIGHT);
  const PictureRect pictures[] = {
      {0, 0, 320, 200},                             // the smallest: one window pixel each
      {0, 0, 960, 720},                             // the default window
      platform::fit_picture_in_window(1000, 500),   // uneven widths, bars at the sides
      platform::fit_picture_in_window(700, 900),    // uneven heights, bars above and below
      platform::fit_picture_in_window(1001, 1000),  // odd sizes
      {5, 7, 321, 201},                             // just over one pixel
  };
  for (const PictureRect& picture : pictures) {
    SCOPED_TRACE(::testing::Message()
                 << picture.x << "," << picture.y << " " << picture.width << " x " << picture.height);
    for (int column = 0; column < WIDTH; ++column) {
      const int x = platform::source_pixel_centre(picture, column, 0).x;
      ASSERT_EQ(sampled_source(x, picture.x, picture.width, WIDTH), column) << "column " << column;
    }
    for (int row = 0; row < HEIGHT; ++row) {
      const int y = platform::source_pixel_centre(picture, 0, row).y;
      ASSERT_EQ(sampled_source(y, picture.y, picture.height, HEIGHT), row) << "row " << row;
    }
  }
}

TEST(SourcePixelCentre, IsTheMiddleOfThePixelsRectangle) {
  // At 960 x 720 a display pixel is 3 x 3.6 window pixels.
  const PictureRect picture{0, 0, 960, 720};
  EXPECT_EQ(platform::source_pixel_centre(picture, 0, 0), (platform::WindowPoint{1, 1}));
  EXPECT_EQ(platform::source_pixel_centre(picture, 319, 199), (platform::WindowPoint{958, 718}));
  // The picture's offset in the window is added.
  EXPECT_EQ(platform::source_pixel_centre({166, 0, 667, 500}, 0, 0), (platform::WindowPoint{167, 1}));
}

TEST(DefaultWindowScale, IsTheLargestMultipleUpToThreeThatFits) {
  struct Case {
    int usable_width;
    int usable_height;
    int expected;
  };
  const Case cases[] = {
      {1280, 1024, 3}, {1920, 1040, 3}, {960, 720, 3},   // 960 x 720 fits
      {959, 720, 2},   {1024, 700, 2},  {640, 2000, 2},  // one side too short
      {300, 200, 1},   {0, 0, 3},       {-1, 800, 3},    // tiny screen; unknown area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::default_window_scale(c.usable_width, c.usable_height), c.expected)
        << c.usable_width << " x " << c.usable_height;
  }
}

struct NoHost final : platform::Host {
  void poll() override {}
};

// The machine's 8-bit palette follows every write to the DAC; the window
// looks each pixel up in it.
TEST(ExpandPicture, LooksUpEachPixelInTheDacExpandedTo8Bits) {
  std::vector<std::uint8_t> memory(platform::DISPLAY_MEMORY_BYTES, 0);
  memory[1] = 5;
  memory[platform::VISIBLE_BYTES - 1] = 255;
  memory[platform::VISIBLE_BYTES] = 5;  // past the visible picture: never shown
  std::vector<std::uint8_t> dac(platform::DAC_BYTES, 0);
  dac[0] = 1;  // entry 0: red 1, green 2, blue 3
  dac[1] = 2;
  dac[2] = 3;
  dac[5 * 3 + 0] = 63;  // entry 5: red 63, green 0, blue 32
  dac[5 * 3 + 2] = 32;
  dac[255 * 3 + 1] = 63;  // entry 255: green only

  platform::reset_machine();
  platform::set_dac_block(0, platform::DAC_ENTRIES, std::vector<std::uint8_t>(platform::DAC_BYTES, 7).data());
  EXPECT_EQ(platform::palette()[5], 0xFF1C1C1Cu);  // 7 -> 28
  platform::set_dac_block(0, platform::DAC_ENTRIES, dac.data());

  constexpr std::uint32_t SENTINEL = 0x12345678;
  std::vector<std::uint32_t> out(platform::VISIBLE_BYTES + 1, SENTINEL);
  platform::expand_picture(memory.data(), platform::palette(), out.data());

  // Opaque 0xAARRGGBB; 6-bit v becomes (v << 2) | (v >> 4): 1 -> 4, 2 -> 8,
  // 3 -> 12, 32 -> 130, 63 -> 255.
  EXPECT_EQ(out[0], 0xFF04080Cu);
  EXPECT_EQ(out[1], 0xFFFF0082u);
  EXPECT_EQ(out[2], 0xFF04080Cu);
  EXPECT_EQ(out[platform::VISIBLE_BYTES - 1], 0xFF00FF00u);
  EXPECT_EQ(out[platform::VISIBLE_BYTES], SENTINEL);
  EXPECT_EQ(std::count(out.begin(), out.end() - 1, 0xFF04080Cu),
            static_cast<std::ptrdiff_t>(platform::VISIBLE_BYTES - 2));

  // Part of the DAC rewritten, then the mode's default palette.
  const std::uint8_t entry_five[] = {0, 63, 1};
  platform::set_dac_block(5, 1, entry_five);
  EXPECT_EQ(platform::palette()[5], 0xFF00FF04u);
  EXPECT_EQ(platform::palette()[0], 0xFF04080Cu);
  platform::connect_hosts([] { return std::make_unique<NoHost>(); }, {});
  ASSERT_TRUE(platform::set_video_mode(platform::GRAPHICS_MODE));
  EXPECT_EQ(platform::palette()[9], 0xFF5555FFu);  // the default palette's light blue
  platform::reset_machine();
}

// The viewer's window: pictures of any size at their pixel aspect.
TEST(ViewerWindow, ShapesSizesAndWholeMultiples) {
  using platform::PixelAspect;
  using platform::WindowSize;
  const PixelAspect vga{5, 6};
  const PixelAspect square{1, 1};

  // The shown size stretches the axis the pixels are long in.
  EXPECT_EQ(platform::shown_size(320, 200, vga), (WindowSize{320, 240}));
  EXPECT_EQ(platform::shown_size(128, 128, square), (WindowSize{128, 128}));
  EXPECT_EQ(platform::shown_size(640, 400, PixelAspect{2, 1}), (WindowSize{1280, 400}));

  // Any shape: 320 x 200 at 5:6 is 4:3; a square picture in a wide window.
  EXPECT_EQ(platform::fit_picture_in_window(1000, 500, platform::shown_shape(320, 200, vga)),
            (PictureRect{166, 0, 667, 500}));
  EXPECT_EQ(platform::fit_picture_in_window(1000, 500, platform::shown_shape(128, 128, square)),
            (PictureRect{250, 0, 500, 500}));
  EXPECT_EQ(platform::fit_picture_in_window(1000, 500, {0, 3}), PictureRect{});

  const struct {
    int usable_width, usable_height, width, height;
    PixelAspect aspect;
    WindowSize expected;
  } openings[] = {
      {1280, 1024, 320, 200, vga, {960, 720}},     // 80%: 1024 x 819, three times 320 x 240
      {1920, 1080, 320, 200, vga, {960, 720}},     // 1536 x 864: still three
      {3840, 2160, 320, 200, vga, {2240, 1680}},   // 3072 x 1728: seven
      {1280, 1024, 128, 128, square, {768, 768}},  // six times
      {800, 600, 640, 480, square, {640, 480}},    // 640 x 480 fits once exactly
      {800, 600, 1024, 768, square, {640, 480}},   // too large: fitted at its shape
      {0, 0, 320, 200, vga, {640, 480}},           // unknown: as 1280 x 800, twice
  };
  for (const auto& o : openings) {
    EXPECT_EQ(platform::opening_window_size(o.usable_width, o.usable_height, o.width, o.height, o.aspect),
              o.expected)
        << o.width << "x" << o.height << " on " << o.usable_width << "x" << o.usable_height;
  }

  const struct {
    int window_width, window_height, width, height;
    PixelAspect aspect;
    PictureRect expected;
  } multiples[] = {
      // 5:6 pixels: 4 across and round(4.8) = 5 down.
      {1280, 1024, 320, 200, vga, {0, 12, 1280, 1000}},
      // 3 across would want round(3.6) = 4 down: 960 x 800 does not fit 800 x 799.
      {1000, 799, 320, 200, vga, {180, 199, 640, 400}},
      {1000, 500, 128, 128, square, {308, 58, 384, 384}},
      // Not one window pixel a picture pixel: fitted at the shape instead.
      {200, 150, 320, 200, vga, {0, 0, 200, 150}},
  };
  for (const auto& m : multiples) {
    EXPECT_EQ(platform::fit_whole_multiple(m.window_width, m.window_height, m.width, m.height, m.aspect),
              m.expected)
        << m.width << "x" << m.height << " in " << m.window_width << "x" << m.window_height;
  }
}

TEST(WindowFit, APictureLargerThanTheRenderersTexturesIsScaledDownIntoOne) {
  using platform::WindowSize;
  const struct {
    int width, height, max_width, max_height;
    WindowSize expected;
  } cases[] = {
      {320, 200, 16384, 16384, {320, 200}},
      {20000, 100, 16384, 16384, {16384, 100}},  // wider than allowed: cut across only
      {1024, 65535, 8192, 8192, {1024, 8192}},
      {65535, 65535, 4096, 2048, {4096, 2048}},
      {20000, 100, 0, 0, {20000, 100}},  // no limit known
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::texture_size(c.width, c.height, c.max_width, c.max_height), c.expected)
        << c.width << "x" << c.height << " within " << c.max_width << "x" << c.max_height;
  }
  // Nearest neighbour: a texture column stands for the picture column at its
  // left edge, from the first to one within the last.
  EXPECT_EQ(platform::picture_pixel_for(0, 16384, 20000), 0);
  EXPECT_EQ(platform::picture_pixel_for(1, 16384, 20000), 1);
  EXPECT_EQ(platform::picture_pixel_for(16383, 16384, 20000), 19998);
  EXPECT_EQ(platform::picture_pixel_for(8192, 16384, 65535), 32767);
  EXPECT_EQ(platform::picture_pixel_for(199, 200, 200), 199);
}

}  // namespace
