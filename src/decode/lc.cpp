#include "decode/decoders.h"
#include "fli/frame_data.h"

namespace fli {

// A band of lines, each a list of (skip, run) packets. Unlike byte-run rows, a
// positive size here is a literal run and zero or less a repeat.
void decode_lc() {
  const std::uint16_t y0 = take_word();
  const std::uint16_t n = take_word();
  // The end of the band wraps at 16 bits, as does every line number.
  const auto y_end = static_cast<std::uint16_t>(y0 + n);
  for (std::uint16_t y = y0; y < y_end; ++y) {
    const std::uint8_t packets = take_byte();
    std::uint16_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      x = static_cast<std::uint16_t>(x + take_byte());
      const auto size = static_cast<std::int8_t>(take_byte());
      if (size > 0) {
        const auto run = static_cast<std::uint16_t>(size);
        put_run(x, y, run);
        x = static_cast<std::uint16_t>(x + run);
      } else {
        const auto run = static_cast<std::uint16_t>(-size);
        fill_run(x, y, run);
        x = static_cast<std::uint16_t>(x + run);
      }
    }
  }
}

}  // namespace fli
