// The frame data buffer the decoders read: the current record's chunk data,
// the read position every decoder shares, the file's header, and the run
// operations that move bytes from the buffer to the screen. The player's
// loader fills it (player/loader.h) and supplies data_overrun, its fault.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "fli/records.h"

namespace fli {

constexpr std::uint16_t MAX_FRAME_DATA = MAX_FRAME_DATA_BYTES;

extern FliHeader file_header;

extern std::uint8_t frame_data[MAX_FRAME_DATA];
extern std::uint16_t data_pos;
// Bytes of the current record loaded into frame_data; nothing past them is read.
extern std::uint16_t data_length;

// Stop the program: the record's data ends before what must be read. The
// player defines it, as its faults are its own.
[[noreturn]] void data_overrun();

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

}  // namespace fli
