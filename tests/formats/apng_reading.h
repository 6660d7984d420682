// Animated PNG files read from the format's plain meaning, apart from the
// writer: chunks walked and their CRCs checked, acTL, fcTL, IDAT and fdAT
// (their sequence numbers in order) taken, the image data inflated with
// zlib and unfiltered, and each frame composed onto the canvas with its
// disposal and blending.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace share_test {

// Walks a PNG's chunks once from the start and turns them into full canvases, one per animation
// frame. Image bytes gather in `data` under the latest `control`, and the next fcTL or IEND makes
// `compose` inflate, unfilter and paint them, keep a copy of the canvas and then apply the
// disposal. Canvas, palette and colour key carry over between chunks, so IHDR has to come before
// anything that draws, and PLTE before tRNS. Failures are told in `Apng::error`, beside the frames
// composed until then.
struct ApngFrame {
  std::vector<std::uint32_t> canvas;  // 0xAARRGGBB after this frame
  std::uint32_t delay_num = 0, delay_den = 0;
};

struct Apng {
  std::string error;  // empty when read whole
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  // As acTL gives it; in APNG 0 means playing without end.
  std::uint32_t plays = 0;
  bool first_frame_in_idat = false;  // the default image is frame 0
  std::vector<ApngFrame> frames;
};

namespace apng_detail {

// Each byte is widened to unsigned before its shift, so a first byte of 0x80 or more does not land
// in an int's sign. The bytes 00 00 01 2C give 300.
inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The fields stand in fcTL's order, which the brace initialiser in read_apng relies on.
struct Control {
  std::uint32_t width, height, x, y, delay_num, delay_den, dispose, blend;
};

// Picks the neighbour nearest to a + b - c, ties going to a, then b; the writer must break ties
// the same way. With a = 10, b = 20, c = 15 the estimate is 15 and c is taken.
inline int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace apng_detail

inline Apng read_apng(const std::vector<std::uint8_t>& bytes) {
  using namespace apng_detail;
  Apng apng;
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) {
    apng.error = "no PNG signature";
    return apng;
  }
  // Opaque black to begin with, so an index beyond PLTE's entries still has a colour.
  std::vector<std::uint32_t> palette(256, 0xFF000000u);
  std::optional<std::uint32_t> key;  // a colour of type 2 shown as transparent
  std::uint32_t frame_count = 0, next_sequence = 0;
  // Empty while the image data read belongs to no frame, as with a default image ahead of the
  // first fcTL.
  std::optional<Control> control;
  std::vector<std::uint8_t> data;
  bool seen_idat = false;
  std::vector<std::uint32_t> canvas;

  // Composes the frame `control` describes from `data`.
  const auto compose = [&]() -> bool {
    const Control& c = *control;
    if (c.width == 0 || c.height == 0 || c.x + c.width > apng.width || c.y + c.height > apng.height) {
      apng.error = "a frame outside the canvas";
      return false;
    }
    const std::size_t bpp = apng.colour_type == 3 ? 1 : 3;
    const std::size_t row_bytes = c.width * bpp;
    // Each row has a filter byte ahead of its pixels: a 4 x 2 frame of type 2 inflates to (12 + 1)
    // * 2 = 26 bytes.
    std::vector<std::uint8_t> raw((row_bytes + 1) * c.height);
    uLongf length = static_cast<uLongf>(raw.size());
    // Data that inflates to more than `raw` holds makes uncompress fail; data that inflates to
    // less is caught by the length.
    if (uncompress(raw.data(), &length, data.data(), static_cast<uLong>(data.size())) != Z_OK ||
        length != raw.size()) {
      apng.error = "image data that does not inflate to the frame's size";
      return false;
    }
    std::vector<std::uint8_t> pixels(row_bytes * c.height);
    for (std::size_t y = 0; y < c.height; ++y) {
      const std::uint8_t filter = raw[y * (row_bytes + 1)];
      const std::uint8_t* in = &raw[y * (row_bytes + 1) + 1];
      std::uint8_t* out = &pixels[y * row_bytes];
      const std::uint8_t* up = y > 0 ? out - row_bytes : nullptr;
      for (std::size_t i = 0; i < row_bytes; ++i) {
        // Left, above and above left, counted in bytes and 0 outside the frame. They come from
        // `pixels`, already unfiltered, so rows and bytes must be handled in rising order.
        const int a = i >= bpp ? out[i - bpp] : 0, b = up ? up[i] : 0, d = up && i >= bpp ? up[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
          case 0:
            break;
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4:
            predicted = paeth(a, b, d);
            break;
          default:
            apng.error = "an unknown filter";
            return false;
        }
        // The sum wraps modulo 256, as PNG filters do: 250 + 10 gives 4.
        out[i] = static_cast<std::uint8_t>(in[i] + predicted);
      }
    }
    // Taken before painting, for a disposal that puts the canvas back.
    const std::vector<std::uint32_t> before = canvas;
    for (std::size_t y = 0; y < c.height; ++y) {
      for (std::size_t x = 0; x < c.width; ++x) {
        const std::uint8_t* p = &pixels[y * row_bytes + x * bpp];
        std::uint32_t colour =
            bpp == 1 ? palette[p[0]]
                     : 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        if (bpp == 3 && key && (colour & 0xFFFFFF) == *key) colour = 0;
        std::uint32_t& at = canvas[(c.y + y) * apng.width + c.x + x];
        // Only fully opaque or fully transparent values are written here.
        if (c.blend == 1 && colour >> 24 == 0) continue;
        at = colour;
      }
    }
    // Stored before the disposal, which changes only what the next frame is painted on.
    apng.frames.push_back({canvas, c.delay_num, c.delay_den});
    if (c.dispose == 1) {
      for (std::size_t y = 0; y < c.height; ++y)
        for (std::size_t x = 0; x < c.width; ++x) canvas[(c.y + y) * apng.width + c.x + x] = 0;
    } else if (c.dispose == 2) {
      canvas = before;
    }
    data.clear();
    control.reset();
    return true;
  };

  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = be32(&bytes[at]);
    if (at + 12 + length > bytes.size()) break;
    const std::string type(bytes.begin() + static_cast<long>(at) + 4,
                           bytes.begin() + static_cast<long>(at) + 8);
    const std::uint8_t* body = &bytes[at + 8];
    // The CRC covers the type and the body but not the length field, hence the start at +4 and the
    // 4 bytes more.
    const uLong crc = crc32(0L, &bytes[at + 4], length + 4);
    if (crc != be32(body + length)) {
      apng.error = "a bad CRC in " + type;
      return apng;
    }
    at += 12 + length;
    if (type == "IHDR") {
      apng.width = be32(body);
      apng.height = be32(body + 4);
      apng.colour_type = body[9];
      if (body[8] != 8 || (apng.colour_type != 2 && apng.colour_type != 3) || body[12] != 0) {
        apng.error = "a kind of PNG this reader does not take";
        return apng;
      }
      canvas.assign(std::size_t{apng.width} * apng.height, 0);
    } else if (type == "acTL") {
      frame_count = be32(body);
      apng.plays = be32(body + 4);
    } else if (type == "PLTE") {
      for (std::uint32_t i = 0; i < length / 3; ++i)
        palette[i] = 0xFF000000u | std::uint32_t{body[3 * i]} << 16 | std::uint32_t{body[3 * i + 1]} << 8 |
                     body[3 * i + 2];
    } else if (type == "tRNS") {
      if (apng.colour_type == 3) {
        for (std::uint32_t i = 0; i < length; ++i)
          palette[i] = (palette[i] & 0xFFFFFF) | std::uint32_t{body[i]} << 24;
      } else {
        // The key has three 16-bit samples; at a depth of 8 bits only the low byte of each counts.
        key = std::uint32_t{body[1]} << 16 | std::uint32_t{body[3]} << 8 | body[5];
      }
    } else if (type == "fcTL" || type == "IEND") {
      // A frame's data has no end mark of its own, so it is composed when the next fcTL or IEND
      // shows that it is complete.
      if (control && !compose()) return apng;
      data.clear();  // a default image that is no frame
      if (type == "IEND") break;
      // fcTL and fdAT share this one count, which starts at 0.
      if (be32(body) != next_sequence++) {
        apng.error = "a sequence number out of order";
        return apng;
      }
      control = Control{be32(body + 4),
                        be32(body + 8),
                        be32(body + 12),
                        be32(body + 16),
                        std::uint32_t{body[20]} << 8 | body[21],
                        std::uint32_t{body[22]} << 8 | body[23],
                        body[24],
                        body[25]};
      // APNG reads a denominator of 0 as 100, so 5/0 is 50 ms.
      if (control->delay_den == 0) control->delay_den = 100;
    } else if (type == "IDAT") {
      if (!seen_idat && control && apng.frames.empty()) apng.first_frame_in_idat = true;
      seen_idat = true;
      data.insert(data.end(), body, body + length);
    } else if (type == "fdAT") {
      if (be32(body) != next_sequence++) {
        apng.error = "a sequence number out of order";
        return apng;
      }
      // The sequence number is left out; the rest continues the frame's one zlib stream.
      data.insert(data.end(), body + 4, body + length);
    }
  }
  // A file cut short ends the walk with its last frame not composed, and shows up here. A plain
  // PNG with neither acTL nor fcTL has 0 of both and passes.
  if (apng.frames.size() != frame_count) apng.error = "acTL's count is not the frames there are";
  return apng;
}

}  // namespace share_test
