// The terminal host's drawing, apart from its input and output: the bytes that
// bring a terminal from what it shows to the current picture. Each cell draws
// two pixels with a half-block character in 24-bit colour; only cells whose
// colours changed are written, inside one synchronized update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosts/terminal_fit.h"

namespace platform {

using Rgb = std::uint32_t;  // 0xRRGGBB
// A colour no cell has, for a terminal colour that is not known.
constexpr Rgb NO_COLOUR = 0xFFFFFFFFu;

// Both halves of a cell: the top colour in the high 32 bits, the bottom one in
// the low.
using CellColours = std::uint64_t;
constexpr CellColours cell_colours(Rgb top, Rgb bottom) {
  return static_cast<CellColours>(top) << 32 | bottom;
}

// Where the picture goes in a terminal of a given size and which pixels each
// of its cells averages. Sampling runs at every frame, so this is worked out
// once per size.
struct TerminalLayout {
  CellRect cells;                    // the cells the picture touches
  std::vector<CellSamples> samples;  // one per cell of `cells`, row by row
};

TerminalLayout terminal_layout(int columns, int rows);

// What the terminal shows. A default one is nothing known: the next frame
// clears the screen to black and draws every cell of the picture, as after a
// resize or a resume from a stop, when the terminal may have moved or dropped
// what it showed. One whose cells are not one per cell of the layout counts as
// nothing known too.
struct TerminalShown {
  bool known = false;
  std::vector<CellColours> cells;  // one per cell of the layout, row by row
  Rgb foreground = NO_COLOUR;
  Rgb background = NO_COLOUR;
};

// Replaces `out` with the bytes that bring the terminal from `shown` to the
// picture of `memory` (the 320 x 200 visible bytes of display memory) through
// `palette` (256 colours, 0xFFRRGGBB), and updates `shown` to match. `out` is
// left empty, not even an update begun, when no cell changes. The cursor is
// placed afresh by each frame's first move, so its place is not part of
// `shown`.
void terminal_frame(const TerminalLayout& layout, const std::uint8_t* memory, const std::uint32_t* palette,
                    TerminalShown& shown, std::string& out);

}  // namespace platform
