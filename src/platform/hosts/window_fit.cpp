#include "platform/hosts/window_fit.h"

#include <algorithm>

#include "platform/machine/video.h"

namespace platform {
namespace {

constexpr int PREFERRED_WINDOW_SCALE = 3;
constexpr int SCALE_UNIT_WIDTH = 320;
constexpr int SCALE_UNIT_HEIGHT = 240;
constexpr long long PICTURE_WIDTH = static_cast<long long>(SCREEN_WIDTH);
constexpr long long PICTURE_HEIGHT = static_cast<long long>(SCREEN_HEIGHT);

}  // namespace

PictureRect fit_picture_in_window(int window_width, int window_height, PictureShape shape) {
  if (window_width <= 0 || window_height <= 0 || shape.width <= 0 || shape.height <= 0) return {};
  const long long w = window_width;
  const long long h = window_height;
  long long width = w;
  long long height = h;
  if (w * shape.height <= h * shape.width) {
    // Narrower than the shape: full width, bars above and below. The rounded height
    // cannot pass h, since the exact one does not.
    height = (w * shape.height + shape.width / 2) / shape.width;
  } else {
    // Wider than the shape: full height, bars left and right.
    width = (h * shape.width + shape.height / 2) / shape.height;
  }
  return {static_cast<int>((w - width) / 2), static_cast<int>((h - height) / 2), static_cast<int>(width),
          static_cast<int>(height)};
}

WindowPoint source_pixel_centre(const PictureRect& picture, int column, int row) {
  // Column c covers [c, c + 1) * width / 320 from the picture's left edge;
  // its centre is (2c + 1) * width / 640.
  const long long x = picture.x + (2LL * column + 1) * picture.width / (2 * PICTURE_WIDTH);
  const long long y = picture.y + (2LL * row + 1) * picture.height / (2 * PICTURE_HEIGHT);
  return {static_cast<int>(x), static_cast<int>(y)};
}

int default_window_scale(int usable_width, int usable_height) {
  if (usable_width <= 0 || usable_height <= 0) return PREFERRED_WINDOW_SCALE;
  const int fitting = std::min(usable_width / SCALE_UNIT_WIDTH, usable_height / SCALE_UNIT_HEIGHT);
  return std::clamp(fitting, 1, PREFERRED_WINDOW_SCALE);
}

}  // namespace platform
