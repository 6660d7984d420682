// Turns the adapter's state into the picture a monitor would show.
#pragma once

#include <cstdint>

namespace platform {

// Writes the 320 x 200 visible pixels of `memory` (one palette index each) to
// `out_argb` as the 0xFFRRGGBB colours of `palette` (256 entries).
void expand_picture(const std::uint8_t* memory, const std::uint32_t* palette, std::uint32_t* out_argb);

}  // namespace platform
