// The VGA's facts that the emulated adapter and the readers of FLI files
// share: its DAC registers hold 6 bits a component, shown as 8; entering
// mode 13h loads a standard palette; a 4:3 monitor shows that mode's
// 320 x 200 pixels 5 wide for 6 tall.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/picture.h"

namespace base {

constexpr PixelAspect VGA_PIXEL_ASPECT{5, 6};

constexpr std::size_t VGA_PALETTE_BYTES = 256 * 3;

// A 6-bit component as 8 bits: 0 stays 0, 63 becomes 255.
constexpr std::uint8_t expand_six_bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The palette mode 13h loads, red, green and blue of 0 to 63 per entry.
extern const std::array<std::uint8_t, VGA_PALETTE_BYTES> VGA_DEFAULT_PALETTE;

}  // namespace base
