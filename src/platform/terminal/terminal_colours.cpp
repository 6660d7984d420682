#include "platform/terminal/terminal_colours.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr int CUBE_LEVELS[] = {0, 95, 135, 175, 215, 255};
constexpr int CUBE_FIRST_INDEX = 16;
constexpr int GREY_FIRST_INDEX = 232;
constexpr int GREY_COUNT = 24;
constexpr int GREY_FIRST_LEVEL = 8;
constexpr int GREY_LEVEL_STEP = 10;

// The cube level nearest to one channel's value, as its position 0 to 5; a
// value half-way between two levels takes the lower one.
int nearest_cube_level(int value) {
  int best = 0;
  for (int level = 1; level < 6; ++level) {
    if (std::abs(value - CUBE_LEVELS[level]) < std::abs(value - CUBE_LEVELS[best])) best = level;
  }
  return best;
}

int squared_distance(int red, int green, int blue, int to_red, int to_green, int to_blue) {
  return (red - to_red) * (red - to_red) + (green - to_green) * (green - to_green) +
         (blue - to_blue) * (blue - to_blue);
}

}  // namespace

ColourMode colour_mode_for(const char* colorterm) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::Direct24;
  }
  return ColourMode::Palette256;
}

ColourMode colour_mode_from_environment() { return colour_mode_for(std::getenv("COLORTERM")); }

int nearest_palette_index(std::uint32_t rgb) {
  const int red = static_cast<int>(rgb >> 16 & 0xFF);
  const int green = static_cast<int>(rgb >> 8 & 0xFF);
  const int blue = static_cast<int>(rgb & 0xFF);

  // The squared distance is a sum over the channels, so the nearest cube
  // colour is the nearest level in each channel apart.
  const int cube_red = nearest_cube_level(red);
  const int cube_green = nearest_cube_level(green);
  const int cube_blue = nearest_cube_level(blue);
  const int cube_distance = squared_distance(red, green, blue, CUBE_LEVELS[cube_red], CUBE_LEVELS[cube_green],
                                             CUBE_LEVELS[cube_blue]);

  // For a grey g the distance is 3 (g - mean)^2 plus a constant, so the
  // nearest grey is the level nearest the mean: |3g - sum| compares them
  // without a fraction.
  const int sum = red + green + blue;
  int grey = 0;
  for (int i = 1; i < GREY_COUNT; ++i) {
    const int level = GREY_FIRST_LEVEL + GREY_LEVEL_STEP * i;
    const int best_level = GREY_FIRST_LEVEL + GREY_LEVEL_STEP * grey;
    if (std::abs(3 * level - sum) < std::abs(3 * best_level - sum)) grey = i;
  }
  const int grey_level = GREY_FIRST_LEVEL + GREY_LEVEL_STEP * grey;
  const int grey_distance = squared_distance(red, green, blue, grey_level, grey_level, grey_level);

  if (grey_distance < cube_distance) return GREY_FIRST_INDEX + grey;
  return CUBE_FIRST_INDEX + 36 * cube_red + 6 * cube_green + cube_blue;
}

}  // namespace platform
