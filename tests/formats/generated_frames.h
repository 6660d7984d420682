// Small generated animations for the tests of the shared exports: pictures
// that move, change palette, repeat themselves, and delays that include 0.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture.h"
#include "pictures/pictures.h"

namespace share_test {

struct GeneratedFrame {
  base::PictureCopy picture;
  pictures::FrameDelay delay;
};

// `count` frames of width x height: a gradient background with a block
// that moves, a palette that shifts every fifth frame, every seventh frame the
// same as the one before, and delays of 0 to 9 hundredths cycling.
inline std::vector<GeneratedFrame> generated_frames(std::uint32_t count, std::uint32_t width,
                                                    std::uint32_t height) {
  std::vector<GeneratedFrame> frames;
  for (std::uint32_t n = 0; n < count; ++n) {
    GeneratedFrame frame;
    base::PictureCopy& p = frame.picture;
    p.width = width;
    p.height = height;
    p.indices.resize(static_cast<std::size_t>(width) * height);
    const std::uint32_t shown = (n % 7 == 6) ? n - 1 : n;  // a repeat of the frame before
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t shift = (shown / 5) * 40;
      const std::uint32_t r = (i * 7 + shift) & 0xFF, g = (i * 3) & 0xFF, b = (255 - i + shift / 2) & 0xFF;
      p.palette[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // Smooth regions, as in real animations, and a block of one colour.
        std::uint32_t index = (x * 2 + y) / 2 % 200;
        const std::uint32_t bx = (shown * 3) % width, by = (shown * 2) % height;
        if (x >= bx && x < bx + width / 4 && y >= by && y < by + height / 4) index = 230 + shown % 20;
        p.indices[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(index);
      }
    }
    frame.delay = {static_cast<std::int64_t>(n % 10), 100};
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace share_test
