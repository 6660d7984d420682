/*
 * Works out, in whole pixels, where a picture lies in a window and how large a window or texture
 * to ask for. The functions keep no state, and those that reject sizes of 0 or less return an
 * empty result. Opening a window and integer scaling both try whole multiples first and fall back
 * on fit_picture_in_window() when not even one fits. Products are taken in 64 bits and narrowed
 * only at the end.
 */
#include "platform/window/window_fit.h"

#include <algorithm>

#include "platform/machine/video.h"

namespace platform {
namespace {

constexpr int PREFERRED_WINDOW_SCALE = 3;
constexpr int SCALE_UNIT_WIDTH = 320;
constexpr int SCALE_UNIT_HEIGHT = 240;
constexpr long long PICTURE_WIDTH = static_cast<long long>(SCREEN_WIDTH);
constexpr long long PICTURE_HEIGHT = static_cast<long long>(SCREEN_HEIGHT);
constexpr int UNKNOWN_USABLE_WIDTH = 1280;
constexpr int UNKNOWN_USABLE_HEIGHT = 800;

}  // namespace

// Cross-multiplying compares the two shapes without a fraction. A 1000 x 600 window at 4:3 gives
// 3000 > 2400, so the height stays 600, the width becomes 800 and x is 100.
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

// The tighter side decides: 1024 x 600 gives min(3, 2) = 2. The clamp turns 0, from an area below
// 320 x 240, into 1.
int default_window_scale(int usable_width, int usable_height) {
  if (usable_width <= 0 || usable_height <= 0) return PREFERRED_WINDOW_SCALE;
  const int fitting = std::min(usable_width / SCALE_UNIT_WIDTH, usable_height / SCALE_UNIT_HEIGHT);
  return std::clamp(fitting, 1, PREFERRED_WINDOW_SCALE);
}

WindowSize shown_size(int width, int height, PixelAspect aspect) {
  if (width <= 0 || height <= 0 || aspect.across <= 0 || aspect.down <= 0) return {};
  const long long across = aspect.across;
  const long long down = aspect.down;
  // Only the side the pixels are long in grows, so neither side falls below the picture's own.
  if (down >= across) return {width, static_cast<int>((height * down + across / 2) / across)};
  return {static_cast<int>((width * across + down / 2) / down), height};
}

WindowSize opening_window_size(int usable_width, int usable_height, int width, int height,
                               PixelAspect aspect) {
  if (usable_width <= 0 || usable_height <= 0) {
    usable_width = UNKNOWN_USABLE_WIDTH;
    usable_height = UNKNOWN_USABLE_HEIGHT;
  }
  const int room_width = static_cast<int>(usable_width * 4LL / 5);
  const int room_height = static_cast<int>(usable_height * 4LL / 5);
  const WindowSize base = shown_size(width, height, aspect);
  if (base.width <= 0 || base.height <= 0) return {};
  // For 320 x 200 at 5:6 on 1920 x 1080, the room is 1536 x 864 and the base 320 x 240, so the
  // scale is min(4, 3) = 3. A scale of 0 means the base itself is too large.
  const int scale = std::min(room_width / base.width, room_height / base.height);
  if (scale >= 1) return {base.width * scale, base.height * scale};
  const PictureRect fitted =
      fit_picture_in_window(room_width, room_height, shown_shape(width, height, aspect));
  // A very long, thin shape can round to a side of 0, which no window can have.
  return {std::max(fitted.width, 1), std::max(fitted.height, 1)};
}

PictureRect fit_whole_multiple(int window_width, int window_height, int width, int height,
                               PixelAspect aspect) {
  if (window_width <= 0 || window_height <= 0 || width <= 0 || height <= 0 || aspect.across <= 0 ||
      aspect.down <= 0) {
    return {};
  }
  const auto down_for = [&](long long across) {
    return std::max(1LL, (across * aspect.down + aspect.across / 2) / aspect.across);
  };
  long long best_across = 0;
  // The height never grows as `across` falls, so the first fit is the largest. For 320 x 200 at
  // 5:6 in 1280 x 800, 4 across needs 5 down, 1000 lines; 3 across needs 4 down, exactly 800.
  for (long long across = window_width / width; across >= 1; --across) {
    if (down_for(across) * height <= window_height) {
      best_across = across;
      break;
    }
  }
  if (best_across == 0)
    return fit_picture_in_window(window_width, window_height, shown_shape(width, height, aspect));
  const long long shown_width = best_across * width;
  const long long shown_height = down_for(best_across) * height;
  return {static_cast<int>((window_width - shown_width) / 2),
          static_cast<int>((window_height - shown_height) / 2), static_cast<int>(shown_width),
          static_cast<int>(shown_height)};
}

WindowSize texture_size(int width, int height, int max_width, int max_height) {
  return {max_width > 0 ? std::min(width, max_width) : width,
          max_height > 0 ? std::min(height, max_height) : height};
}

}  // namespace platform
