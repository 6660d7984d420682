// Quick, simple codings of pictures into chunk payloads, for files written by
// the demo generator, the benchmarks, the fuzzer's seeds and the tests, at
// any picture size (FLC). They are not the smallest (chunk_coder.h finds
// those for 320 x 200) but keep the same rules: no packet of size 0, every
// row or line counts its packets exactly in its one byte, and none reaches
// past the picture's width, so that every reader reads them alike.
#pragma once

#include <cstdint>
#include <vector>

#include "fli/writer.h"

namespace fli::encode {

// Byte-run rows for a whole picture of `width` x rows pixels, with fills
// where values repeat. A row that would need more than 255 packets is coded
// in literals alone.
writer::Bytes brun_picture(const std::vector<std::uint8_t>& pixels, std::uint16_t width);

// The line-compressed delta from picture `before` to `after` (both 320 x 200)
// over the lines that changed.
writer::Bytes lc_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after);

// FLC's word-oriented delta from `before` to `after` (both width x height):
// unchanged lines skipped, changed words copied or repeated, and the last
// pixel of an odd width set by its opcode.
writer::Bytes word_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         std::uint16_t width, std::uint16_t height);

}  // namespace fli::encode
