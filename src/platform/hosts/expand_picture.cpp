/*
 * Turns display memory into pixels through a palette that already holds finished 32-bit colours,
 * copied unchanged.
 */
#include "platform/hosts/expand_picture.h"

#include "platform/machine/video.h"

namespace platform {

void expand_picture(const std::uint8_t* memory, const std::uint32_t* palette, std::uint32_t* out_argb) {
  for (std::size_t pixel = 0; pixel < VISIBLE_BYTES; ++pixel) out_argb[pixel] = palette[memory[pixel]];
}

}  // namespace platform
