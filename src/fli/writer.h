// Assembles FLI files from readable calls: the records of records.h, written.
// Used by the demo generator, the benchmarks, the fuzzer's seeds and the
// tests. Fields the calls leave out take the values a well-formed file has;
// the options that set them otherwise make malformed files on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fli/records.h"

namespace fli::writer {

using Bytes = std::vector<std::uint8_t>;

Bytes& operator+=(Bytes& bytes, const Bytes& more);
Bytes operator+(Bytes bytes, const Bytes& more);
Bytes u16(std::uint16_t value);
Bytes u32(std::uint32_t value);
// `count` copies of `value`.
Bytes repeat(std::size_t count, std::uint8_t value);

struct FileHeader {
  std::uint16_t frames = 0;
  std::uint16_t width = 320;
  std::uint16_t height = 200;
  std::uint16_t magic = FLI_MAGIC;
  std::uint16_t speed = 5;  // informational only
};

// A chunk: 6-byte header (size counts the header, then type) and payload.
// With `pad`, one zero byte is added when the chunk's length is odd, and
// counted in its size, as stored files do.
Bytes chunk(std::uint16_t type, const Bytes& payload, bool pad = false);
// A chunk whose header states `size` whatever the payload's length.
Bytes chunk_with_size(std::uint32_t size, std::uint16_t type, const Bytes& payload);

struct FrameOptions {
  std::uint16_t magic = FRAME_MAGIC;
  std::optional<std::uint32_t> size;    // default: 16 + the chunks' bytes
  std::optional<std::uint16_t> chunks;  // default: the number of chunks given
};
Bytes frame(const std::vector<Bytes>& chunks, const FrameOptions& options = {});

// The whole file: header then records; the header's size field is the total.
Bytes fli_file(const FileHeader& header, const std::vector<Bytes>& frames);

// Payloads.
struct ColorPacket {
  std::uint8_t skip;
  std::vector<std::uint8_t> rgb;  // 3 bytes per colour; 256 colours are stored as count 0
};
Bytes color_payload(const std::vector<ColorPacket>& packets);

// A byte-run row of packets: each packet is a fill (count, value) or a literal.
struct BrunPacket {
  int size;                        // 0..127 fill, -128..-1 literal
  std::vector<std::uint8_t> data;  // 1 value for a fill, -size bytes for a literal
};
Bytes brun_row(const std::vector<BrunPacket>& packets);
// Byte-run rows for a whole picture of `width` x rows pixels, compressed with
// repeats where values repeat.
Bytes brun_picture(const std::vector<std::uint8_t>& pixels, std::uint16_t width);

struct LcPacket {
  std::uint8_t skip;
  int size;                        // 1..127 literal, -128..0 repeat
  std::vector<std::uint8_t> data;  // size bytes for a literal, 1 value for a repeat
};
using LcLine = std::vector<LcPacket>;
Bytes lc_payload(std::uint16_t first_line, const std::vector<LcLine>& lines);
// Same, with a line count that need not match the lines given.
Bytes lc_payload(std::uint16_t first_line, std::uint16_t line_count, const std::vector<LcLine>& lines);
// The delta from picture `before` to `after` (both 320 x 200) as LC lines.
Bytes lc_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after);

}  // namespace fli::writer
