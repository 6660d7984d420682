/*
 * Loads palette chunks into the DAC one packet at a time, and clears the decoder state that
 * outlives a chunk.
 */
#include <cstring>

#include "decode/decoders.h"
#include "decode/frame_data.h"
#include "display/screen.h"

namespace fli {

std::uint8_t palette_table[768];

void decode_color() {
  const std::uint16_t packets = take_word();
  std::uint16_t palette_index = 0;
  for (std::uint16_t packet = 0; packet < packets; ++packet) {
    const std::uint8_t skip = take_byte();
    std::uint16_t count = take_byte();
    // A count byte cannot hold 256, so 0 stands for it; 256 * 3 = 768 bytes exactly fill
    // palette_table.
    if (count == 0) count = 256;
    // Skips run from the previous packet's end: skip 2, count 3, then skip 4 starts at entry 9.
    palette_index = static_cast<std::uint16_t>(palette_index + skip);
    const auto colour_bytes = static_cast<std::uint16_t>(count * 3);
    std::memcpy(palette_table, take_bytes(colour_bytes), colour_bytes);
    set_palette_block(palette_index, count, palette_table);
    palette_index = static_cast<std::uint16_t>(palette_index + count);
  }
}

void reset_decoders() {
  std::memset(palette_table, 0, sizeof palette_table);
  last_black_chunk = BlackChunkMark{};
}

}  // namespace fli
