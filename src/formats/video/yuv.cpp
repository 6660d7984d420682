/*
 * Turns palette-indexed pictures into Y'CbCr planes or 4-byte colour rows, enlarging each pixel by
 * repetition. picture_to_yuv puts the 256 palette entries through yuv_of once, so its pixel loops
 * need just table lookups and integer averaging. Luma is written first, then chroma by one of
 * three paths, chosen by subsampling and by whether the scale is even. picture_to_bgr0 skips the
 * matrix and takes the palette's bytes as they are. No state is kept between calls, and the caller
 * provides destinations large enough for the scaled picture.
 */
#include "formats/video/yuv.h"

#include <array>
#include <cmath>
#include <cstring>

namespace formats::video {

namespace {

// BT.709's luma weights.
constexpr double KR = 0.2126;
constexpr double KB = 0.0722;
// Derived from the other two so that the weights sum to 1: a grey then has a luma equal to its own
// level and no chroma.
constexpr double KG = 1.0 - KR - KB;

// Adds half a step before dropping the 8 fraction bits: 4223 gives 16 and 4224 gives 17. Nothing
// is clamped, so the input must already lie within 0 to 255 after rounding, as yuv_of's ranges do.
std::uint8_t rounded(std::int32_t fixed) { return static_cast<std::uint8_t>((fixed + 128) >> 8); }

}  // namespace

// Bits 24 to 31 of the colour are ignored. White has luma 1 and gives y = 235 * 256 = 60160, with
// cb and cr at the neutral 128 * 256 = 32768.
YuvFixed yuv_of(std::uint32_t colour) {
  const double r = static_cast<double>((colour >> 16) & 0xFF) / 255.0;
  const double g = static_cast<double>((colour >> 8) & 0xFF) / 255.0;
  const double b = static_cast<double>(colour & 0xFF) / 255.0;
  const double luma = KR * r + KG * g + KB * b;
  // The divisor brings the difference into -0.5 to 0.5. Pure blue has luma 0.0722, so 0.9278 /
  // 1.8556 = 0.5, which ends as 128 + 112 = 240.
  const double cb = (b - luma) / (2.0 * (1.0 - KB));
  const double cr = (r - luma) / (2.0 * (1.0 - KR));
  return {static_cast<std::int32_t>(std::lround((16.0 + 219.0 * luma) * 256.0)),
          static_cast<std::int32_t>(std::lround((128.0 + 224.0 * cb) * 256.0)),
          static_cast<std::int32_t>(std::lround((128.0 + 224.0 * cr) * 256.0))};
}

void picture_to_yuv(const base::Picture& picture, std::uint32_t scale, bool subsampled,
                    const YuvPlanes& planes) {
  // All 256 entries are converted whether the picture uses them or not, so the palette must have
  // that many.
  std::array<YuvFixed, 256> table;
  std::array<std::uint8_t, 256> luma;
  for (std::size_t i = 0; i < 256; ++i) {
    table[i] = yuv_of(picture.palette[i]);
    luma[i] = rounded(table[i].y);
  }
  // A scale of 0 is not replaced by a default here: both sides would become 0 and nothing would be
  // written.
  const std::uint32_t width = picture.width * scale;
  const std::uint32_t height = picture.height * scale;

  // Each source row once; the rows it is repeated into are copies.
  for (std::uint32_t y = 0; y < height; y += scale) {
    const std::uint8_t* source = picture.row(y / scale);
    std::uint8_t* out = planes.y + static_cast<std::size_t>(y) * planes.y_stride;
    std::uint8_t* next = out;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t value = luma[source[x]];
      for (std::uint32_t i = 0; i < scale; ++i) *next++ = value;
    }
    // Copies the visible width alone, so the padding up to the stride is left untouched.
    for (std::uint32_t i = 1; i < scale; ++i) std::memcpy(out + i * planes.y_stride, out, width);
  }

  if (!subsampled) {
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* source = picture.row(y / scale);
      std::uint8_t* cb = planes.cb + static_cast<std::size_t>(y) * planes.chroma_stride;
      std::uint8_t* cr = planes.cr + static_cast<std::size_t>(y) * planes.chroma_stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        const YuvFixed& c = table[source[x / scale]];
        cb[x] = rounded(c.cb);
        cr[x] = rounded(c.cr);
      }
    }
    return;
  }

  // Rounded up so that an odd last column has a sample: a width of 5 gives 3, the third covering
  // column 4 alone.
  const std::uint32_t chroma_width = (width + 1) / 2;
  const std::uint32_t chroma_height = (height + 1) / 2;
  if (scale % 2 == 0) {
    // Every 2 x 2 block lies inside one source pixel: its mean is that
    // pixel's own chroma.
    for (std::uint32_t cy = 0; cy < chroma_height; ++cy) {
      // At scale 4, chroma rows 0 and 1 both read source row 0, and row 2 reads source row 1.
      const std::uint8_t* source = picture.row(2 * cy / scale);
      std::uint8_t* cb_out = planes.cb + static_cast<std::size_t>(cy) * planes.chroma_stride;
      std::uint8_t* cr_out = planes.cr + static_cast<std::size_t>(cy) * planes.chroma_stride;
      for (std::uint32_t cx = 0; cx < chroma_width; ++cx) {
        const YuvFixed& c = table[source[2 * cx / scale]];
        cb_out[cx] = rounded(c.cb);
        cr_out[cx] = rounded(c.cr);
      }
    }
    return;
  }
  // With an odd scale a block can straddle source pixels: at scale 3, chroma column 1 covers
  // columns 2 and 3, which come from pixels 0 and 1.
  for (std::uint32_t cy = 0; cy < chroma_height; ++cy) {
    const std::uint32_t rows = (2 * cy + 1 < height) ? 2 : 1;
    std::uint8_t* cb_out = planes.cb + static_cast<std::size_t>(cy) * planes.chroma_stride;
    std::uint8_t* cr_out = planes.cr + static_cast<std::size_t>(cy) * planes.chroma_stride;
    for (std::uint32_t cx = 0; cx < chroma_width; ++cx) {
      const std::uint32_t columns = (2 * cx + 1 < width) ? 2 : 1;
      std::int32_t cb = 0, cr = 0;
      for (std::uint32_t dy = 0; dy < rows; ++dy) {
        const std::uint8_t* source = picture.row((2 * cy + dy) / scale);
        for (std::uint32_t dx = 0; dx < columns; ++dx) {
          const YuvFixed& c = table[source[(2 * cx + dx) / scale]];
          cb += c.cb;
          cr += c.cr;
        }
      }
      const auto count = static_cast<std::int32_t>(rows * columns);
      // Averaged in 1/256 steps and rounded once at the end. Two samples of 32768 and two of 61440
      // average 47104, which is 184.
      cb_out[cx] = rounded(cb / count);
      cr_out[cx] = rounded(cr / count);
    }
  }
}

void picture_to_bgr0(const base::Picture& picture, std::uint32_t scale, std::uint8_t* pixels,
                     std::size_t stride) {
  const std::size_t width = std::size_t{picture.width} * scale;
  for (std::uint32_t y = 0; y < picture.height * scale; ++y) {
    const std::uint8_t* source = picture.row(y / scale);
    std::uint8_t* out = pixels + y * stride;
    for (std::size_t x = 0; x < width; ++x, out += 4) {
      const std::uint32_t colour = picture.palette[source[x / scale]];
      // Bytes are picked out by shifts, so the order does not depend on the machine: 0xFF102030 is
      // stored as 30 20 10 00.
      out[0] = static_cast<std::uint8_t>(colour);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour >> 16);
      out[3] = 0;
    }
  }
}

}  // namespace formats::video
