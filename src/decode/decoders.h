// The chunk decoders. Each reads its payload at data_pos, leaves data_pos just
// past it, and paints the screen or loads the palette.
#pragma once

#include <cstdint>

namespace fli {

void decode_color();
void decode_brun();
void decode_lc();
void decode_copy();
void decode_black();

// Staging table for one colour packet on its way to the DAC.
extern std::uint8_t palette_table[768];

// The last black chunk painted: the display's count of bytes written just
// after it, and its size.
struct BlackChunkMark {
  std::uint64_t bytes_written_after = ~std::uint64_t{0};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const BlackChunkMark&) const = default;
};
extern BlackChunkMark last_black_chunk;

void reset_decoders();

}  // namespace fli
