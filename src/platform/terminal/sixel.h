// Pictures as sixel images, the paletted graphics of DEC's graphics terminals
// that xterm (-ti vt340), foot, WezTerm, mlterm, Konsole and others take.
//
// An image is a device control string: ESC P 0;1;0 q, the raster attributes
// "1;1;W;H (square pixels, W x H of them), then bands six pixel rows tall. In
// a band, each colour register used there is selected (#r) and followed by
// one character per column, 0x3F plus a bit for each of the six rows that
// shows that colour (the top row in the low bit), with !n c repeating c n
// times; $ returns to the band's left edge for the next colour, - starts the
// next band. The registers an image uses, and no others, are defined after
// its raster attributes, before its first band, as #r;2;R;G;B, the colour in
// percent (the nearest).
// Pixels that no colour sets are left as they were (the 1 in "0;1;0"), which
// is how the picture starts part way into its first cell.
//
// An image starts at the top-left of the cell the cursor is in, so each image
// the encoder writes is preceded by the cursor's move there (ESC [ row ; col
// H). A whole frame is one image; a later frame sends, for each run of cell
// rows holding a changed pixel, an image of those rows alone.
//
// The terminal moves its cursor below an image, and scrolls when that is past
// the last line: keep the picture's area off the screen's last line (the
// status line of `flitool play` is there).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/terminal/frame_changes.h"
#include "platform/terminal/pixel_fit.h"

namespace platform::graphics {

// Colour registers of the terminal's sixel images, and which one shows each
// palette index. With 256 registers or more, register i holds palette colour
// i; with fewer, the palette is cut to as many colours (a median cut over the
// colours the picture shows, weighted by their pixels), and each index takes
// the nearest of them.
struct SixelRegisters {
  int count = 0;                             // registers in use
  std::array<std::uint8_t, 256> of_index{};  // the register each palette index shows with
  std::array<std::uint32_t, 256> colour{};   // each register's colour as 0xRRGGBB
};

// The registers for `picture` on a terminal with `register_count` registers
// (at least 2; 256 or more all work alike).
SixelRegisters sixel_registers(const base::Picture& picture, int register_count);

// A sixel colour component in percent: the nearest to an 8-bit level.
int sixel_percent(std::uint8_t level);

class SixelEncoder {
 public:
  // For a terminal with `register_count` colour registers (256 when the
  // terminal did not say: most sixel terminals today have at least that).
  explicit SixelEncoder(int register_count = 256);

  // Forgets what the terminal shows, as after a resize, a resume from a stop
  // or a cleared screen: the next frame is sent whole. Pixels outside the
  // picture are never drawn, so where the picture moved (a new fit), the
  // caller clears the screen first.
  void reset();

  // Replaces `out` with the bytes that bring the terminal from the previous
  // frame to `picture` placed by `fit` (made for a picture of this size):
  // the whole picture the first time, after reset(), when the fit or the
  // registers changed; else the runs of cell rows with changed pixels; empty
  // when nothing changed. `out` keeps its storage from frame to frame.
  void encode(const base::Picture& picture, const PixelFit& fit, std::string& out);

 private:
  // Appends one image of the fit's cell rows `first` to `end` - 1 (counted
  // from the fit's first row).
  void append_image(const base::Picture& picture, const PixelFit& fit, int first, int end, std::string& out);
  void append_band(const base::Picture& picture, const PixelFit& fit, int top_target_row, int rows,
                   std::string& out);

  int register_count_;
  bool shown_ = false;
  PixelFit fit_;
  SixelRegisters registers_;
  FrameChanges changes_;
  // Per band: the register of each target pixel of its six rows, the
  // sixel bits of each register across the columns, and the registers used.
  std::vector<std::uint8_t> band_registers_;
  std::vector<std::uint8_t> bits_;
  std::array<int, 256> first_column_{};
  std::array<int, 256> end_column_{};
  std::array<bool, 256> used_{};  // the registers an image uses
  std::string body_;              // an image's bands, before its definitions
  std::vector<std::uint8_t> changed_cell_rows_;
};

}  // namespace platform::graphics
