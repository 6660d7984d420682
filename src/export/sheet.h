// Sprite sheets: every frame in one picture, row by row, and the JSON
// description that sprite editors and game-engine importers read (a frames
// array with each frame's rectangle and duration, and a meta object).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"
#include "formats/byte_sink.h"

namespace exporter {

// The largest side of a sheet, in pixels: what image loaders and engines
// commonly take.
constexpr std::uint32_t SHEET_MAX_SIDE_PIXELS = 16384;

struct SheetLayout {
  std::uint32_t frames = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t scale = 1;
  std::uint32_t cell_width = 0;  // a frame's size on the sheet, scaled
  std::uint32_t cell_height = 0;
  std::uint32_t width = 0;  // the sheet's
  std::uint32_t height = 0;

  // Frame n's place: row by row from the top left.
  std::uint32_t x_of(std::uint32_t n) const { return n % columns * cell_width; }
  std::uint32_t y_of(std::uint32_t n) const { return n / columns * cell_height; }
};

// Lays out `frames` frames of `width` x `height` pixels, each pixel as
// scale x scale, in `columns` columns (ceil(sqrt(frames)) when not given, so
// that the sheet is near square; never more than there are frames). A sheet
// over SHEET_MAX_SIDE_PIXELS on a side is refused with the size it would need
// and the --columns, or --scale and --columns, that fits.
base::Result<SheetLayout> plan_sheet(std::uint32_t frames, std::uint32_t width, std::uint32_t height,
                                     std::optional<std::uint32_t> columns, std::uint32_t scale);

// The frames of a sheet, kept until the sheet is written: each frame's
// indices deflated, and its palette once for all the frames that share it,
// so that a long file takes little memory before its sheet is written a band
// of rows at a time.
class SheetFrames {
 public:
  void add(const base::Picture& picture, std::int64_t duration_ms);

  std::uint32_t count() const { return static_cast<std::uint32_t>(frames_.size()); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::int64_t duration_ms(std::uint32_t n) const { return frames_[n].duration_ms; }
  std::uint32_t palette_of(std::uint32_t n) const { return frames_[n].palette; }
  // The palettes of the frames, each once.
  const std::vector<base::Palette>& palettes() const { return palettes_; }
  // For each palette, the entries that a frame with it shows.
  const std::vector<std::array<bool, 256>>& used() const { return used_; }
  // Frame n's indices, into `indices` (width x height bytes).
  void indices(std::uint32_t n, std::vector<std::uint8_t>& indices) const;

 private:
  struct Kept {
    std::vector<std::uint8_t> packed;
    std::uint32_t palette = 0;
    std::int64_t duration_ms = 0;
  };
  std::vector<Kept> frames_;
  std::vector<base::Palette> palettes_;
  std::map<base::Palette, std::uint32_t> ids_;  // each palette's place in palettes_
  std::vector<std::array<bool, 256>> used_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// The sheet's colours. Indexed whenever every colour the frames show fits
// in one palette of 256, with one more entry for the empty cells when there
// are any; else red, green, blue and alpha. Where the frames' palettes agree
// on every entry they show, the sheet keeps the file's palette and its
// indices; otherwise its palette is each colour shown, once, in the order the
// frames first show it.
struct SheetColours {
  bool indexed = false;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB, the PNG's entries, when indexed
  // The entry of the empty cells, transparent; none when no cell is empty.
  std::optional<std::uint8_t> transparent;
  // For each of the frames' palettes, its entries' places in `palette`.
  std::vector<std::array<std::uint8_t, 256>> entries;
};

SheetColours choose_sheet_colours(const std::vector<base::Palette>& palettes,
                                  const std::vector<std::array<bool, 256>>& used, bool empty_cells);

// The sheet's PNG, written into `sink` a band of cells' rows at a time, each
// frame scaled by the exports' one upscaler; empty cells are transparent.
// Returns the PNG's length in bytes.
base::Result<std::uint64_t> write_sheet_png(const SheetFrames& frames, const SheetLayout& layout,
                                            const SheetColours& colours, const formats::ByteSink& sink);

// The names the JSON gives.
struct SheetNames {
  std::string input;  // frames are "<input> <n>", n from 0
  std::string image;  // the PNG's file name
  std::string app = "flitool";
  std::string version;

  // The number of the first frame given (a range may start later).
  std::uint32_t first = 0;
};

// The description: every frame's rectangle, source size and duration, and
// the sheet's image name, format ("I8" or "RGBA8888"), size, scale, its
// palette when indexed (and the entry of the empty cells, when there are
// any), and its PNG's length in bytes (imageBytes), by which a reader tells a
// picture and a description of different runs apart.
std::string sheet_json(const SheetFrames& frames, const SheetLayout& layout, const SheetNames& names,
                       const SheetColours& colours, std::uint64_t image_bytes);

}  // namespace exporter
