/*
 * Copies a picture and its palette into storage of its own, so that they outlast the call that
 * lent them, and thins a picture over the pixel limit by taking every step-th pixel both ways.
 */
#include "platform/hosts/kept_picture.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Rounds up because pixel 0 is always taken: 10 pixels at step 3 keep 0, 3, 6 and 9, so 4.
std::size_t steps_across(int length, int step) {
  return static_cast<std::size_t>((length + step - 1) / step);
}

}  // namespace

int keep_step(int width, int height) {
  if (width < 1 || height < 1) return 1;
  int step = 1;
  while (steps_across(width, step) * steps_across(height, step) > MAX_KEPT_PIXELS) ++step;
  return step;
}

void keep_picture(const ViewPicture& picture, KeptPicture& kept) {
  if (picture.indices == nullptr || picture.palette == nullptr || picture.width < 1 || picture.height < 1) {
    // Zero sizes mark that nothing is kept; the old palette stays.
    kept.indices.clear();
    kept.width = kept.height = kept.source_width = kept.source_height = 0;
    return;
  }
  const int step = keep_step(picture.width, picture.height);
  kept.source_width = picture.width;
  kept.source_height = picture.height;
  kept.width = static_cast<int>(steps_across(picture.width, step));
  kept.height = static_cast<int>(steps_across(picture.height, step));
  const auto width = static_cast<std::size_t>(kept.width);
  kept.indices.resize(width * static_cast<std::size_t>(kept.height));
  for (int y = 0; y < kept.height; ++y) {
    const std::uint8_t* source =
        picture.indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(step) * picture.stride;
    std::uint8_t* row = kept.indices.data() + static_cast<std::size_t>(y) * width;
    if (step == 1) {
      std::memcpy(row, source, width);
    } else {
      // The last pixel read, (width - 1) * step, stays inside the source row because width was
      // rounded up from it.
      for (std::size_t x = 0; x < width; ++x) row[x] = source[x * static_cast<std::size_t>(step)];
    }
  }
  std::copy_n(picture.palette, kept.palette.size(), kept.palette.begin());
}

}  // namespace platform
