/*
 * Defines the single record buffer and read position the decoders share.
 */
#include "decode/frame_data.h"

namespace fli {

FliHeader file_header;

std::uint8_t frame_data[MAX_FRAME_DATA];
std::uint16_t data_pos = 0;
std::uint16_t data_length = 0;

}  // namespace fli
