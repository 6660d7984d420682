// The standard VGA palette that mode 13h loads: the 16 text colours, a ramp of
// 16 greys, then a 24-hue circle at three saturations for each of three
// intensities, and 8 black entries.
#include "base/vga.h"

#include <array>

namespace base {
namespace {

constexpr std::uint8_t TEXT_COLOURS[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

constexpr std::uint8_t GREYS[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                    0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// Component levels of one hue circle, lowest to highest.
using Levels = std::array<std::uint8_t, 5>;
constexpr Levels HUE_LEVELS[3][3] = {
    {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
    {{0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C}},
    {{0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}},
};

// Level indices (0 lowest, 4 highest) of red, green and blue around the circle:
// blue, magenta, red, yellow, green, cyan and back towards blue.
constexpr std::uint8_t HUE_STEPS[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr std::array<std::uint8_t, VGA_PALETTE_BYTES> build_default_palette() {
  std::array<std::uint8_t, VGA_PALETTE_BYTES> palette{};
  std::size_t i = 0;
  for (const auto& colour : TEXT_COLOURS)
    for (std::uint8_t component : colour) palette[i++] = component;
  for (std::uint8_t grey : GREYS)
    for (int c = 0; c < 3; ++c) palette[i++] = grey;
  for (const auto& intensity : HUE_LEVELS)
    for (const Levels& levels : intensity)
      for (const auto& step : HUE_STEPS)
        for (std::uint8_t level : step) palette[i++] = levels[level];
  // Entries 248 to 255 stay black.
  return palette;
}

}  // namespace

const std::array<std::uint8_t, VGA_PALETTE_BYTES> VGA_DEFAULT_PALETTE = build_default_palette();

}  // namespace base
