// Pictures for make's tests, of the library and of the command line alike:
// PNG files written by libpng in every kind, generated pictures in red, green
// and blue, folders of their own, and the check that a made file shows its
// pictures to every reader.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chunk_walks.h"
#include "test_support.h"

namespace fixture {

constexpr std::uint32_t MAKE_WIDTH = 320, MAKE_HEIGHT = 200;

// An empty directory of its own in the tests' temporary directory.
std::string fresh_dir(const std::string& name);
// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir);

// A PNG written by libpng: `rows` hold each row's bytes as the format packs
// them (samples below 8 bits packed, 16-bit samples big-endian).
struct PngLayout {
  std::uint32_t width = MAKE_WIDTH, height = MAKE_HEIGHT;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::optional<png_color_16> transparent;  // a tRNS colour
};
void write_png(const std::string& path, const PngLayout& layout, const std::vector<Bytes>& rows);

// A 320 x 200 picture of red, green and blue, 3 bytes a pixel.
using Rgb = std::vector<std::uint8_t>;
void write_rgb_png(const std::string& path, const Rgb& rgb);
// An indexed 320 x 200 PNG of `indices` with `palette` (8-bit red, green and blue).
void write_indexed_png(const std::string& path, const Bytes& indices, const Bytes& palette);

// An indexed PNG of any size.
void write_indexed_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const Bytes& indices, const Bytes& palette);
// An RGB PNG of any size, 3 bytes a pixel.
void write_rgb_png(const std::string& path, std::uint32_t width, std::uint32_t height, const Rgb& rgb);

// Pictures in red, green and blue. A gradient across the screen in 256
// colours would leave runs of a pixel or two, more than a record holds:
// these change colour down the screen, or across it in fewer steps.
Rgb gradient(bool across);
// Soft shapes and shading, as in a photograph (grain, like dither noise,
// would break the runs that keep a record within its limit).
Rgb photo_like();
// Letters of a 5 x 7 font, 4 times as large, on a shaded background.
Rgb text_on_background(int shift);

// The file made at `path` shows `expected` (after each record, the ring
// record included) both in the player and in a reading from the format's
// plain meaning, and holds no packet whose meaning depends on the reader.
void expect_every_reader_sees(const std::string& path, const std::vector<Shown>& expected);

// The same for an FLC file: `expected` holds each record's picture and its
// palette as the file stores it (8-bit values, or 6-bit with `six_bit`), as
// the plain reading and the FLC decoder both show them, with no packet whose
// meaning depends on the reader.
void expect_flc_readers_see(const Bytes& file, const std::vector<Shown>& expected, bool six_bit = false);

}  // namespace fixture
