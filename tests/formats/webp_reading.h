// Animated WebP files read back with libwebp's own animation decoder, and
// its canvases compared with the pictures that went in.
#pragma once

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstdint>
#include <vector>

#include "base/picture.h"

namespace share_test {

// One whole canvas, four bytes a pixel with no padding between rows. `end_ms` is counted from the
// start of the animation and is when the canvas stops showing, so a frame starts where the one
// before ends.
struct DecodedFrame {
  std::vector<std::uint8_t> rgba;
  int end_ms = 0;
};

// A loop count of 0 means the animation repeats for ever.
struct Decoded {
  std::uint32_t width = 0, height = 0, loop_count = 0;
  std::vector<DecodedFrame> frames;
};

inline Decoded decode_webp(const std::vector<std::uint8_t>& bytes) {
  Decoded decoded;
  WebPAnimDecoderOptions options;
  EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  // WebPData only points at `bytes`, which therefore has to outlive the decoder.
  const WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    ADD_FAILURE() << "libwebp cannot read the file";
    return decoded;
  }
  WebPAnimInfo info;
  EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  decoded.width = info.canvas_width;
  decoded.height = info.canvas_height;
  decoded.loop_count = info.loop_count;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* buffer = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &buffer, &timestamp)) {
      ADD_FAILURE() << "libwebp cannot decode a frame";
      break;
    }
    // The buffer belongs to the decoder and is reused for the next frame, so the pixels are copied
    // out. Starting from a size_t keeps the product from wrapping at 32 bits.
    decoded.frames.push_back(
        {{buffer, buffer + std::size_t{4} * info.canvas_width * info.canvas_height}, timestamp});
  }
  WebPAnimDecoderDelete(decoder);
  return decoded;
}

// Whether the canvas shows `picture` scaled by `scale`, colour for colour.
inline bool shows(const DecodedFrame& frame, const base::Picture& picture, std::uint32_t scale) {
  // The row length comes from the picture, so the canvas must already be known to measure the
  // picture's size times `scale`.
  const std::uint32_t width = picture.width * scale;
  for (std::uint32_t y = 0; y < picture.height * scale; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t colour = picture.colour(x / scale, y / scale);
      const std::uint8_t* p = &frame.rgba[(std::size_t{y} * width + x) * 4];
      const std::uint32_t got = 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      // Alpha is compared apart from the colour, so a pixel of the right colour that is not fully
      // opaque fails too.
      if (got != colour || p[3] != 0xFF) return false;
    }
  }
  return true;
}

}  // namespace share_test
