/*
 * Copies pictures into packed storage and compares them by colour, row by row because strides may
 * exceed widths.
 */
#include "base/picture.h"

#include <algorithm>
#include <cstring>

namespace base {

void PictureCopy::assign(const Picture& picture) {
  width = picture.width;
  height = picture.height;
  indices.resize(picture.pixel_count());
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(indices.data() + static_cast<std::size_t>(y) * width, picture.row(y), width);
  }
  if (picture.palette != nullptr) {
    std::copy(picture.palette, picture.palette + palette.size(), palette.begin());
  } else {
    // Opaque black throughout, so a reused copy keeps no earlier picture's colours.
    palette.fill(0xFF000000u);
  }
}

bool same_colours(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    const std::uint8_t* row_a = a.row(y);
    const std::uint8_t* row_b = b.row(y);
    for (std::uint32_t x = 0; x < a.width; ++x) {
      // Both palettes must be non-null here; differing indices still match when their colours
      // agree.
      if (a.palette[row_a[x]] != b.palette[row_b[x]]) return false;
    }
  }
  return true;
}

}  // namespace base
