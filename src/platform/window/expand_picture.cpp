#include "platform/window/expand_picture.h"

#include <cstring>

#include "platform/machine/video.h"

namespace platform {

void expand_picture(const std::uint8_t* memory, const std::uint32_t* palette, std::uint32_t* out_argb) {
  // A table of its own, which no store to `out_argb` can alias: otherwise
  // each lookup may wait on the stores before it.
  std::uint32_t colours[DAC_ENTRIES];
  std::memcpy(colours, palette, sizeof colours);
  for (std::size_t pixel = 0; pixel < VISIBLE_BYTES; ++pixel) out_argb[pixel] = colours[memory[pixel]];
}

}  // namespace platform
