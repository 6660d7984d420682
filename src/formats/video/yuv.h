// Indexed pictures as Y'CbCr planes with the BT.709 matrix in limited range
// (Y' 16 to 235, Cb and Cr 16 to 240), the form a video stream signals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/picture.h"

namespace formats::video {

struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* cb = nullptr;
  std::uint8_t* cr = nullptr;
  std::size_t y_stride = 0;
  std::size_t chroma_stride = 0;
};

// One colour's Y', Cb and Cr in 1/256 steps, before rounding.
struct YuvFixed {
  std::int32_t y = 0;
  std::int32_t cb = 0;
  std::int32_t cr = 0;
};

YuvFixed yuv_of(std::uint32_t colour);

// Writes `picture`, each pixel as scale x scale pixels, into `planes`. With
// `subsampled`, each chroma sample covers a 2 x 2 block of the scaled picture
// (the last column and row of an odd size cover what is there) and is the
// mean of those pixels' own chroma, so that no colour reaches a block it does
// not touch; otherwise chroma is full size.
void picture_to_yuv(const base::Picture& picture, std::uint32_t scale, bool subsampled,
                    const YuvPlanes& planes);

// Writes `picture`, each pixel as scale x scale pixels, as its own colours,
// 4 bytes a pixel (blue, green, red, 0), rows `stride` bytes apart.
void picture_to_bgr0(const base::Picture& picture, std::uint32_t scale, std::uint8_t* pixels,
                     std::size_t stride);

}  // namespace formats::video
