// PNG files as an independent reader sees them, through libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Png {
  bool read = false;
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
  std::vector<std::uint8_t> palette;  // red, green, blue per entry
  std::vector<std::uint8_t> alphas;   // the first entries' opacities (tRNS), when given
  // Rows one after another, as stored: width bytes a row for 8-bit indexed
  // pictures, 4 x width for 8-bit red, green, blue and alpha.
  std::vector<std::uint8_t> pixels;
};

// The PNG at `path`; `read` is false when it cannot be read.
Png read_png(const std::string& path);
// The PNG in `bytes`, all of which it must take up.
Png read_png_bytes(std::span<const std::uint8_t> bytes);
