// Every escape sequence the terminal code writes, named in one place. The
// ones that carry numbers (cursor positions, colours, graphics commands) are
// built by their writers from the introducers here.
#pragma once

namespace platform::sequences {

constexpr char ESC = '\x1b';
// Control sequence introducer, and the string terminator that ends an
// application program command (the kitty graphics commands) or a device
// control string (sixel images). Only 7-bit forms are written: a byte of
// 0x80 to 0x9F is never sent outside a sequence, where a terminal could take
// it for an 8-bit control.
constexpr char CSI[] = "\x1b[";
constexpr char STRING_TERMINATOR[] = "\x1b\\";
constexpr char KITTY_COMMAND[] = "\x1b_G";
constexpr char SIXEL_START[] = "\x1bP";

// Alternate screen, hidden cursor, and no automatic wrap so that a cell written
// in the last column never scrolls the screen; and their undoing.
constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char LEAVE_SCREEN[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// DEC mode 2026: the terminal shows nothing of an update until its end.
constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
constexpr char END_UPDATE[] = "\x1b[?2026l";

constexpr char CURSOR_FORWARD[] = "\x1b[C";
constexpr char RESET_COLOURS[] = "\x1b[0m";
constexpr char CLEAR_TO_END_OF_LINE[] = "\x1b[K";
// The whole screen cleared to black: 24-bit, the 256-colour palette's black,
// and, around a picture of real pixels, black with the terminal's own colours
// back for whatever is written after.
constexpr char CLEAR_BLACK_DIRECT[] = "\x1b[48;2;0;0;0m\x1b[2J";
constexpr char CLEAR_BLACK_PALETTE[] = "\x1b[48;5;16m\x1b[2J";
constexpr char CLEAR_BLACK_AROUND_PIXELS[] = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";

// The queries sent when the terminal is taken (see graphics_detection.h),
// after the kitty graphics query: XTSMGRAPHICS for the colour registers and
// the largest sixel image (xterm answers the three-parameter form only), the
// text area and the cell in pixels, DECRQM for mode 2026, and DA1 last.
constexpr char QUERIES_AFTER_KITTY[] = "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[14t\x1b[16t\x1b[?2026$p\x1b[c";

}  // namespace platform::sequences
