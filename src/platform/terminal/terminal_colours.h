// How the terminal is told a colour. Terminal programs take 24-bit colour
// when COLORTERM says the terminal has it, and otherwise the 256-colour
// palette, which nearly every terminal has: its 6 x 6 x 6 cube and grey ramp
// (indices 16 to 255; 0 to 15 are left alone, since users restyle them).
#pragma once

#include <cstdint>

namespace platform {

enum class ColourMode {
  Palette256,  // ESC[38;5;Nm and ESC[48;5;Nm
  Direct24,    // ESC[38;2;R;G;Bm and ESC[48;2;R;G;Bm
};

// The mode for a terminal whose COLORTERM is `colorterm` (null when unset):
// 24-bit for "truecolor" or "24bit", else the 256-colour palette.
ColourMode colour_mode_for(const char* colorterm);

// The mode of the terminal this program runs in, from its environment.
ColourMode colour_mode_from_environment();

// The index of the 256-colour palette nearest to `rgb` (0xRRGGBB): the
// nearer, by squared distance in red, green and blue, of the nearest colour
// of the cube (16 + 36r + 6g + b, levels 0, 95, 135, 175, 215, 255) and the
// nearest grey of the ramp (232 + i, level 8 + 10i). A tie goes to the lower
// index.
int nearest_palette_index(std::uint32_t rgb);

}  // namespace platform
