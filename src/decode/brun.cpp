#include "decode/decoders.h"
#include "fli/frame_data.h"

namespace fli {

// Rows of byte runs: a size of 0 to 127 repeats one value, a negative size is
// that many literal bytes. The packet count alone ends a row, so long rows
// spill into the next screen row.
void decode_brun() {
  for (std::uint16_t y = 0; y < file_header.height; ++y) {
    const std::uint8_t packets = take_byte();
    std::uint16_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      const auto size = static_cast<std::int8_t>(take_byte());
      if (size >= 0) {
        const auto n = static_cast<std::uint16_t>(size);
        fill_run(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      } else {
        const auto n = static_cast<std::uint16_t>(-size);
        put_run(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      }
    }
  }
}

}  // namespace fli
