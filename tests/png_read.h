// PNG files as an independent reader sees them, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Png {
  bool read = false;
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
  std::vector<std::uint8_t> palette;  // red, green, blue per entry
  std::vector<std::uint8_t> pixels;   // rows of width bytes, for 8-bit pictures
};

// The PNG at `path`; `read` is false when it cannot be read.
Png read_png(const std::string& path);
