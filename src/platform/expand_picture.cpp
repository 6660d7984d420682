/*
 * Draws the visible screen in two passes: the DAC becomes a table of finished colours, then each
 * pixel costs one lookup.
 */
#include "platform/expand_picture.h"

#include "platform/video.h"

namespace platform {

void expand_picture(const std::uint8_t* memory, const std::uint8_t* dac, std::uint32_t* out_argb) {
  // 256 lookups up front rather than three expansions for each of 64000 pixels.
  std::uint32_t colours[DAC_ENTRIES];
  for (std::size_t entry = 0; entry < DAC_ENTRIES; ++entry) {
    const std::uint8_t* rgb = dac + entry * 3;
    colours[entry] = 0xFF000000u | static_cast<std::uint32_t>(expand_dac_value(rgb[0])) << 16 |
                     static_cast<std::uint32_t>(expand_dac_value(rgb[1])) << 8 | expand_dac_value(rgb[2]);
  }
  // A pixel is one byte, so its index cannot pass the last of the 256 entries.
  for (std::size_t pixel = 0; pixel < VISIBLE_BYTES; ++pixel) out_argb[pixel] = colours[memory[pixel]];
}

}  // namespace platform
