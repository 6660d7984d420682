/*
 * Copies a picture's palette and pixels into storage that outlives it, thinning pixels evenly when
 * there are too many. The step comes from the source size, fixes the copy's size, and then picks
 * the rows and columns read. An unusable picture leaves no pixels and zero sizes.
 */
#include "platform/views/kept_picture.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Rounds up, so 5 pixels at step 2 give 3, at 0, 2 and 4; the last index stays below length.
std::size_t steps_across(std::size_t length, std::size_t step) { return (length + step - 1) / step; }

}  // namespace

int keep_step(int width, int height) {
  if (width < 1 || height < 1) return 1;
  std::size_t step = 1;
  // For 2048 x 1024, step 1 gives 2,097,152 pixels, over the limit of 1,048,576; step 2 gives
  // 524,288 and ends the loop.
  while (steps_across(static_cast<std::size_t>(width), step) *
             steps_across(static_cast<std::size_t>(height), step) >
         MAX_KEPT_PIXELS)
    ++step;
  return static_cast<int>(step);
}

void keep_picture(const base::Picture& picture, KeptPicture& kept) {
  base::PictureCopy& copy = kept.copy;
  if (picture.indices == nullptr || picture.palette == nullptr || picture.width < 1 || picture.height < 1) {
    copy.indices.clear();
    copy.width = copy.height = 0;
    kept.source_width = kept.source_height = 0;
    return;
  }
  kept.source_width = static_cast<int>(picture.width);
  kept.source_height = static_cast<int>(picture.height);
  const auto step = static_cast<std::size_t>(keep_step(kept.source_width, kept.source_height));
  copy.width = static_cast<std::uint32_t>(steps_across(picture.width, step));
  copy.height = static_cast<std::uint32_t>(steps_across(picture.height, step));
  const std::size_t width = copy.width;
  copy.indices.resize(width * copy.height);
  for (std::uint32_t y = 0; y < copy.height; ++y) {
    const std::uint8_t* source = picture.row(static_cast<std::uint32_t>(y * step));
    std::uint8_t* row = copy.indices.data() + y * width;
    if (step == 1) {
      std::memcpy(row, source, width);
    } else {
      for (std::size_t x = 0; x < width; ++x) row[x] = source[x * step];
    }
  }
  std::copy_n(picture.palette, copy.palette.size(), copy.palette.begin());
}

}  // namespace platform
