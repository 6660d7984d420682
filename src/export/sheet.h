// Sprite sheets: every frame in one picture, row by row, and the JSON
// description that sprite editors and game-engine importers read (a frames
// array with each frame's rectangle and duration, and a meta object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"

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

struct SheetFrame {
  base::PictureCopy picture;
  std::int64_t duration_ms = 0;
};

// The names the JSON gives.
struct SheetNames {
  std::string input;  // frames are "<input> <n>", n from 0
  std::string image;  // the PNG's file name
  std::string app = "flitool";
  std::string version;

  // The number of the first frame given (a range may start later).
  std::uint32_t first = 0;
};

struct Sheet {
  SheetLayout layout;
  // Indexed with the frames' palette when every frame has the same one;
  // otherwise RGBA, 4 bytes a pixel (red, green, blue, alpha). Cells past the
  // last frame are index 0, or transparent.
  bool indexed = false;
  base::PictureCopy picture;
  std::vector<std::uint8_t> rgba;
};

// Composes `frames`, all of the size `layout` was planned for, into one
// sheet, each scaled by the exports' one upscaler.
Sheet compose_sheet(const std::vector<SheetFrame>& frames, const SheetLayout& layout);

// The description: every frame's rectangle, source size and duration, and
// the sheet's image name, format ("I8" or "RGBA8888"), size, and its PNG's
// length in bytes (imageBytes), by which a reader tells a picture and a
// description of different runs apart.
std::string sheet_json(const std::vector<SheetFrame>& frames, const SheetLayout& layout,
                       const SheetNames& names, bool indexed, std::uint64_t image_bytes);

}  // namespace exporter
