// PNG files read as pictures to encode: indexed ones with their indices and
// palette as they are, every other kind as 8-bit red, green and blue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace formats {

struct PngPicture {
  std::uint32_t width = 0, height = 0;
  // Palette-based: `pixels` are indices into `palette`. Otherwise `pixels`
  // are red, green, blue and alpha, alpha always 255.
  bool indexed = false;
  std::vector<std::uint8_t> pixels;
  // Red, green and blue of each entry the file's palette holds (1 to 256).
  std::vector<std::uint8_t> palette;
};

// Reads the PNG file at `path`: its size and kind, then, when it is
// `width` x `height` and `with_pixels` is set, its pixels and palette (a
// picture of another size is left unread, so that a header claiming a huge
// picture costs nothing). Grey pictures become red, green and blue; 16-bit
// samples are scaled to 8 bits; transparency, which FLI has no room for, is
// resolved over black, the colour of the screen behind a picture. An indexed
// picture's transparency is left out: its indices stand as they are. A file
// that cannot be read gives an error naming it, with libpng's reason, the
// system's, "not a PNG file" or "the file ends early".
base::Result<PngPicture> read_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                                  bool with_pixels = true);

}  // namespace formats
