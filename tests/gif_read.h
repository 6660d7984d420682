// GIF files as a viewer shows them, read with giflib's own decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::vector<std::uint32_t>;  // one 0xRRGGBB a pixel

// Where nothing has been drawn, or a frame was cleared: not a colour.
constexpr std::uint32_t BACKGROUND = 0x01000000;

// What a viewer shows after each frame, and the frames' delays.
struct Shown {
  bool read = false;
  int width = 0, height = 0;
  bool loops = false;
  std::vector<Rgb> frames;
  std::vector<int> delays;
};

// The GIF at `path` composed frame by frame; `read` is false when giflib
// cannot read it.
Shown decode_gif(const std::string& path);
