// Turns the adapter's state into the picture a monitor would show.
#pragma once

#include <cstdint>

namespace platform {

// Writes the 320 x 200 visible pixels of `memory` (one palette index each) to
// `out_argb` as 0xAARRGGBB values, opaque, looked up in `dac` (256 entries of
// 6-bit red, green, blue) and expanded to 8 bits with expand_dac_value.
void expand_picture(const std::uint8_t* memory, const std::uint8_t* dac, std::uint32_t* out_argb);

}  // namespace platform
