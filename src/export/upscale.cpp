/*
 * Enlarges a picture by repeating its palette indices into a buffer kept between calls, so the
 * returned picture points into that buffer and shares the source's palette.
 */
#include "export/upscale.h"

#include <cstring>

namespace exporter {

base::Picture Upscaler::scale(const base::Picture& picture, std::uint32_t scale) {
  if (scale <= 1) return picture;
  const std::size_t out_width = std::size_t{picture.width} * scale;
  indices_.resize(out_width * picture.height * scale);
  // Each row is made once and copied for the rows that repeat it.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.row(y);
    // At scale 3 a 2 x 2 picture has output rows of 6 bytes, so source row 1 starts at byte 18.
    std::uint8_t* out = indices_.data() + std::size_t{y} * scale * out_width;
    for (std::size_t x = 0; x < picture.width; ++x) std::memset(out + x * scale, row[x], scale);
    for (std::size_t repeat = 1; repeat < scale; ++repeat)
      std::memcpy(out + repeat * out_width, out, out_width);
  }
  return {indices_.data(), static_cast<std::uint32_t>(out_width), picture.height * scale, out_width,
          picture.palette};
}

}  // namespace exporter
