// The animation stream and the loading of its records into the frame data
// buffer the decoders read (decode/frame_data.h), and the faults of reading
// the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "decode/frame_data.h"

namespace fli {

constexpr std::uint16_t READ_PIECE = 20000;

// The open animation file, whose header (file_header) is read once at
// start-up.
extern std::FILE* animation_file;

// Number in the file of the record being decoded (the first is 0), for faults.
extern std::uint32_t frame_number;

// Reads the next `length` bytes of the animation file into frame_data.
void load_frame_data(std::uint16_t length);

// Stop the program: the file ends inside a header or a record.
[[noreturn]] void unexpected_end_of_file();

void reset_frame_data();

}  // namespace fli
