#include <algorithm>
#include <bitset>

#include "decode/decoders.h"
#include "decode/frame_data.h"
#include "display/screen.h"

namespace fli {

BlackChunkMark last_black_chunk;

// An uncompressed picture: `height` rows of `width` bytes, rows 320 bytes apart.
void decode_copy() {
  // Rows of no bytes neither read nor paint anything; without this a header
  // claiming 0 x 65535 makes every 6-byte copy chunk walk 65535 empty rows.
  if (file_header.width == 0) return;
  for (std::uint16_t y = 0; y < file_header.height; ++y) put_run(0, y, file_header.width);
}

namespace {

// Row offsets 320 * y wrap at 64 KiB; every one is a multiple of 64, and they
// repeat every 1024 rows.
constexpr std::uint32_t ROW_ALIGN = 64;
constexpr std::uint32_t ROW_PERIOD = 1024;
constexpr std::uint32_t WINDOW_BYTES = SCREEN_WINDOW_BYTES;

void fill_black(std::uint32_t start, std::uint32_t end) {
  while (start < end) {
    const auto piece = static_cast<std::uint16_t>(std::min<std::uint32_t>(end - start, 0xFFFF));
    screen_fill(static_cast<std::uint16_t>(start), 0, piece, 0);
    start += piece;
  }
}

}  // namespace

// `height` rows of `width` zero bytes. Every row writes the same value, so the
// order of the rows does not matter and a row that repeats an earlier row's
// offset changes nothing: paint the union of the distinct rows, each byte
// once, so that a header claiming 65535 x 65535 costs no more than one window.
void decode_black() {
  // When nothing has been painted since a black chunk of the same size, its
  // area is still black: painting it again would change nothing, and a file
  // of nothing but black chunks would cost a window of writes per 6 bytes.
  const BlackChunkMark mark{screen_bytes_painted(), file_header.width, file_header.height};
  if (mark == last_black_chunk) return;
  const std::uint32_t rows = std::min<std::uint32_t>(file_header.height, ROW_PERIOD);
  std::bitset<ROW_PERIOD> row_starts;  // indexed by offset / ROW_ALIGN
  for (std::uint32_t y = 0; y < rows; ++y) {
    row_starts.set(screen_offset(0, static_cast<std::uint16_t>(y)) / ROW_ALIGN);
  }
  const std::uint32_t width = file_header.width;
  std::uint32_t span_start = 0;
  std::uint32_t span_end = 0;  // empty span
  for (std::uint32_t slot = 0; slot < ROW_PERIOD; ++slot) {
    if (!row_starts.test(slot)) continue;
    const std::uint32_t start = slot * ROW_ALIGN;
    const std::uint32_t end = std::min(start + width, WINDOW_BYTES);
    if (start > span_end) {
      fill_black(span_start, span_end);
      span_start = start;
    }
    span_end = std::max(span_end, end);
  }
  fill_black(span_start, span_end);
  last_black_chunk = BlackChunkMark{screen_bytes_painted(), file_header.width, file_header.height};
}

}  // namespace fli
