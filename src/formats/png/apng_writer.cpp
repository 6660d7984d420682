/*
 * Turns frames of pixels into an animated PNG held in one byte vector. compress_image filters and
 * deflates a frame on its own, without touching a Writer; its result is then passed to add_frame,
 * which wraps it in chunks. The Writer's constructor emits everything that must precede image
 * data, each add_frame appends to the same buffer, and finish closes it and gives it away. The
 * frame count goes out in the constructor, so the caller must know it beforehand and add that many
 * frames.
 */
#include "formats/png/apng_writer.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <limits>

namespace formats::apng {
namespace {

constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first, as PNG stores its integers: 800 becomes 00 00 03 20.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The 26 bytes of an fcTL chunk in the order the format fixes. The enum values go out as they are,
// so their numbers are part of the file format.
std::vector<std::uint8_t> frame_control(std::uint32_t sequence, const FrameControl& control) {
  std::vector<std::uint8_t> data;
  put32(data, sequence);
  put32(data, control.width);
  put32(data, control.height);
  put32(data, control.x);
  put32(data, control.y);
  put16(data, control.delay_num);
  put16(data, control.delay_den);
  data.push_back(static_cast<std::uint8_t>(control.dispose));
  data.push_back(static_cast<std::uint8_t>(control.blend));
  return data;
}

// The Paeth predictor of the PNG filters.
int paeth(int left, int up, int up_left) {
  const int p = left + up - up_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
  // Ties go to left, then up, and a decoder breaks them the same way, so the order of these tests
  // must stay. With left 10, up 20 and up_left 15, p is 15, the distances are 5, 5 and 0, and
  // up_left is taken.
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : up_left;
}

// Each row with its filter byte. Indexed rows are left unfiltered, which
// measured smallest for palette pictures; rows of colour take the filter
// whose bytes, read as signed, sum smallest, the usual guess at what
// deflates best.
std::vector<std::uint8_t> filtered(std::span<const std::uint8_t> pixels, std::size_t row_bytes,
                                   std::uint32_t height, std::size_t bpp) {
  std::vector<std::uint8_t> out;
  out.reserve((row_bytes + 1) * height);
  std::array<std::vector<std::uint8_t>, 5> tries;
  for (auto& t : tries) t.resize(row_bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * row_bytes;
    if (bpp == 1) {
      out.push_back(0);
      out.insert(out.end(), row, row + row_bytes);
      continue;
    }
    // The row above the first, like the pixel left of a row's start, counts as zeros. Predictions
    // read the original pixels, not filtered ones, since a decoder has those restored by then.
    const std::uint8_t* up = y > 0 ? row - row_bytes : nullptr;
    std::size_t best = 0;
    std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t type = 0; type < tries.size(); ++type) {
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < row_bytes; ++i) {
        // The same sample one pixel back: at 3 bytes a pixel, red is predicted from red.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = up ? up[i] : 0;
        const int c = up && i >= bpp ? up[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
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
            predicted = paeth(a, b, c);
            break;
          default:
            break;
        }
        // Wraps modulo 256, which a decoder undoes by adding the prediction back: 5 predicted as
        // 10 is stored as 251, and counts as 5 in the sum because it reads as -5.
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        tries[type][i] = value;
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
      }
      // On a tie the lower filter number stays, so a row of zeros is left unfiltered.
      if (sum < best_sum) {
        best_sum = sum;
        best = type;
      }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), tries[best].begin(), tries[best].end());
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::uint16_t, std::uint16_t>> delay_fields(std::int64_t ms) {
  // Tries the finest unit first: 100000 ms is too many thousandths, but fits as 10000 hundredths.
  // 70001 ms is no whole number of hundredths, so it has no exact form, and a negative delay never
  // has one.
  for (const std::int64_t per_second : {1000, 100, 10, 1}) {
    const std::int64_t step = 1000 / per_second;
    if (ms >= 0 && ms % step == 0 && ms / step <= MAX_DELAY_FIELD) {
      return std::pair{static_cast<std::uint16_t>(ms / step), static_cast<std::uint16_t>(per_second)};
    }
  }
  return std::nullopt;
}

base::Result<std::vector<std::uint8_t>> compress_image(std::span<const std::uint8_t> pixels,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t bytes_per_pixel) {
  const std::size_t row_bytes = std::size_t{width} * bytes_per_pixel;
  // filtered() walks raw pointers by these sizes, so a mismatch has to stop here.
  if (pixels.size() != row_bytes * height) return base::fail("the frame's pixels do not fill it");
  // zlib counts in 32 bits.
  if ((row_bytes + 1) * height > std::numeric_limits<uInt>::max() / 2)
    return base::fail("the frame is too large");
  const std::vector<std::uint8_t> rows = filtered(pixels, row_bytes, height, bytes_per_pixel);
  z_stream stream{};
  // Level 6, as the PNG pictures are written: smaller levels grow the
  // files by a tenth, larger ones take longer for little.
  if (deflateInit(&stream, 6) != Z_OK) return base::fail("out of memory");
  // deflateBound gives room for the worst case, so the single Z_FINISH call below can complete the
  // stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = const_cast<Bytef*>(rows.data());
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // The length is taken before deflateEnd, which runs ahead of the status test so that a failure
  // also frees zlib's state.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return base::fail("the frame could not be compressed");
  return out;
}

Writer::Writer(const Header& header) {
  bytes_.assign(SIGNATURE.begin(), SIGNATURE.end());
  std::vector<std::uint8_t> data;
  put32(data, header.width);
  put32(data, header.height);
  data.push_back(8);                       // bits a sample
  data.push_back(header.palette ? 3 : 2);  // indexed, or red, green and blue
  data.insert(data.end(), {0, 0, 0});      // deflate, adaptive filters, no interlace
  chunk("IHDR", data);
  data.clear();
  put32(data, header.frames);
  put32(data, header.plays);
  chunk("acTL", data);
  if (header.palette) {
    data.clear();
    // The top byte of a colour is dropped: 0xFF102030 is stored as 10 20 30.
    for (const std::uint32_t colour : *header.palette) {
      data.insert(data.end(), {static_cast<std::uint8_t>(colour >> 16),
                               static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)});
    }
    chunk("PLTE", data);
  }
}

void Writer::add_frame(const FrameControl& control, std::span<const std::uint8_t> compressed) {
  // One counter numbers fcTL and fdAT chunks together, while IDAT carries no number: three frames
  // give fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
  chunk("fcTL", frame_control(sequence_++, control));
  if (frames_++ == 0) {
    chunk("IDAT", compressed);
    return;
  }
  std::vector<std::uint8_t> data;
  data.reserve(compressed.size() + 4);
  put32(data, sequence_++);
  data.insert(data.end(), compressed.begin(), compressed.end());
  chunk("fdAT", data);
}

// Moves the buffer out, so the writer is spent afterwards.
std::vector<std::uint8_t> Writer::finish() {
  chunk("IEND", {});
  return std::move(bytes_);
}

// The length counts the data alone, while the CRC covers the type and the data, hence the start
// kept in type_at.
void Writer::chunk(const char type[4], std::span<const std::uint8_t> data) {
  put32(bytes_, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = bytes_.size();
  bytes_.insert(bytes_.end(), type, type + 4);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  const auto crc =
      crc32(crc32(0L, Z_NULL, 0), bytes_.data() + type_at, static_cast<uInt>(bytes_.size() - type_at));
  put32(bytes_, static_cast<std::uint32_t>(crc));
}

}  // namespace formats::apng
