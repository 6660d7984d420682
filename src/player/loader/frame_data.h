// The animation stream and the frame data buffer: the current record's chunk
// data, the read position every decoder shares, and the run operations that
// move bytes from it to the screen.
#pragma once

#include <cstdint>
#include <cstdio>

#include "display/screen.h"
#include "fli/records.h"

namespace fli {

constexpr std::uint16_t MAX_FRAME_DATA = MAX_FRAME_DATA_BYTES;
constexpr std::uint16_t READ_PIECE = 20000;

// The open animation file and its header, read once at start-up.
extern std::FILE* animation_file;
extern FliHeader file_header;

extern std::uint8_t frame_data[MAX_FRAME_DATA];
extern std::uint16_t data_pos;
// Bytes of the current record loaded into frame_data; nothing past them is read.
extern std::uint16_t data_length;
// Number in the file of the record being decoded (the first is 0), for faults.
extern std::uint32_t frame_number;

// Reads the next `length` bytes of the animation file into frame_data.
void load_frame_data(std::uint16_t length);

// Stop the program: the record's data ends before what must be read, or the
// file ends inside a header or a record.
[[noreturn]] void data_overrun();
[[noreturn]] void unexpected_end_of_file();

// The operations below run once or twice for every run of pixels, so they are
// defined here, where the decoders' loops can take them in.

// The next `n` bytes in place (a chunk header, or bytes a decoder copies
// itself), with data_pos moved past them; faults when they are not all loaded.
inline const std::uint8_t* take_bytes(std::uint16_t n) {
  if (n > data_length - data_pos) data_overrun();
  const std::uint8_t* bytes = frame_data + data_pos;
  data_pos = static_cast<std::uint16_t>(data_pos + n);
  return bytes;
}

inline std::uint8_t take_byte() {
  if (data_pos >= data_length) data_overrun();
  return frame_data[data_pos++];
}

inline std::uint16_t take_word() { return read_u16(take_bytes(2)); }

inline void put_run(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
  screen_copy(x, y, n, take_bytes(n));
}

inline void fill_run(std::uint16_t x, std::uint16_t y, std::uint16_t n) { screen_fill(x, y, n, take_byte()); }

void reset_frame_data();

}  // namespace fli
