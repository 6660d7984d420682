// The terminal's drawing, apart from its input and output: the bytes that
// bring a terminal from what it shows to the current picture, and to the
// current status line where there is one. Each cell draws two pixels with a
// half-block character, in 24-bit colour or the 256-colour palette; only cells
// whose colours changed are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_fit.h"

namespace platform {

// A colour as the terminal is told it: 0xRRGGBB in 24-bit mode, an index of
// the 256-colour palette in that mode. Cells compare by it, so that a change
// the palette cannot show writes nothing.
using CellColour = std::uint32_t;
// A colour no cell has, for a terminal colour that is not known.
constexpr CellColour NO_COLOUR = 0xFFFFFFFFu;

// Both halves of a cell: the top colour in the high 32 bits, the bottom one in
// the low.
using CellColours = std::uint64_t;
constexpr CellColours cell_colours(CellColour top, CellColour bottom) {
  return static_cast<CellColours>(top) << 32 | bottom;
}

// Where the picture goes in a terminal of a given size, which pixels each of
// its cells averages, and where the status line goes. Sampling runs at every
// frame, so this is worked out once per size.
struct TerminalLayout {
  CellRect cells;                    // the cells the picture touches
  std::vector<CellSamples> samples;  // one per cell of `cells`, row by row
  // The size of the picture the samples are taken from.
  int picture_width = static_cast<int>(SCREEN_WIDTH);
  int picture_height = static_cast<int>(SCREEN_HEIGHT);
  int status_row = -1;     // the status line's row, 0-based; -1 for none
  int status_columns = 0;  // its width in cells
};

// The player's display: 320 x 200 at 4:3 over the whole terminal.
TerminalLayout terminal_layout(int columns, int rows);
// A picture of `picture_width` x `picture_height` pixels at `shape` over the
// whole terminal.
TerminalLayout terminal_layout(int columns, int rows, int picture_width, int picture_height,
                               PictureShape shape);

// A picture of `picture_width` x `picture_height` pixels at `shape` in every
// row but the last, and the status line on the last.
TerminalLayout terminal_view_layout(int columns, int rows, int picture_width, int picture_height,
                                    PictureShape shape);

// What the terminal shows. A default one is nothing known: the next frame
// clears the screen to black and draws every cell of the picture and the
// status line, as after a resize or a resume from a stop, when the terminal may
// have moved or dropped what it showed. One whose cells are not one per cell
// of the layout counts as nothing known too.
struct TerminalShown {
  bool known = false;
  std::vector<CellColours> cells;  // one per cell of the layout, row by row
  CellColour foreground = NO_COLOUR;
  CellColour background = NO_COLOUR;
  bool status_known = false;  // the status line shows `status`
  std::string status;
};

// Replaces `out` with the bytes that bring the terminal from `shown` to
// `picture` (as large as the layout's picture) and, where the layout has a
// status line, to `status`, and updates `shown` to match. `out` is left empty
// when nothing changes. The cursor is placed afresh by each frame's first
// move, so its place is not part of `shown`. The canvas (canvas.h) sends the
// bytes inside one synchronized update.
void terminal_frame(const TerminalLayout& layout, ColourMode mode, const base::Picture& picture,
                    const std::string& status, TerminalShown& shown, std::string& out);

// The same for the player's display: `memory` is the 320 x 200 visible bytes
// of display memory, `palette` its 256 colours as 0xFFRRGGBB.
void terminal_frame(const TerminalLayout& layout, ColourMode mode, const std::uint8_t* memory,
                    const std::uint32_t* palette, TerminalShown& shown, std::string& out);

// Replaces `out` with the bytes that bring the status line alone to `status`;
// empty when it shows that already, or the layout has none.
void terminal_status(const TerminalLayout& layout, const std::string& status, TerminalShown& shown,
                     std::string& out);

// The status as its line shows it: cut to `columns` characters (a UTF-8
// character counts as one), with control characters, which would move the
// cursor or start an escape sequence, shown as '?', 8-bit ones and bytes
// that are no part of a well-formed UTF-8 character included.
std::string status_line_text(const std::string& status, int columns);

}  // namespace platform
