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

void reset_decoders();

}  // namespace fli
