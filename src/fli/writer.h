// Assembles FLI and FLC files from readable calls: the records of records.h,
// written, and the packets of their chunks as given. Coding pictures into
// packets is the encoders' job (src/encode). Used by the encoders, the demo
// generator, the benchmarks, the fuzzer's seeds and the tests. Fields the calls leave out take the values a
// well-formed file has; the options that set them otherwise make malformed files on purpose.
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
  std::uint16_t width = PICTURE_WIDTH;
  std::uint16_t height = PICTURE_HEIGHT;
  std::uint16_t magic = FLI_MAGIC;
  std::uint16_t speed = 5;  // informational only
};

// A chunk: 6-byte header (size counts the header, then type) and payload.
// With `pad`, one zero byte is added when the chunk's length is odd, and
// counted in its size, as stored files do.
Bytes chunk(std::uint16_t type, const Bytes& payload, bool pad = false);
// A chunk whose header states `size` whatever the payload's length.
Bytes chunk_with_size(std::uint32_t size, std::uint16_t type, const Bytes& payload);

// A record: 16-byte header, then the chunks. `magic` is the record's type:
// FRAME_MAGIC for a frame record, PREFIX_TYPE or any other for records that
// readers skip.
struct FrameOptions {
  std::uint16_t magic = FRAME_MAGIC;
  std::optional<std::uint32_t> size;    // default: 16 + the chunks' bytes
  std::optional<std::uint16_t> chunks;  // default: the number of chunks given
  std::uint16_t delay_ms = 0;           // at byte 8; FLC readers use it when not 0
};
Bytes frame(const std::vector<Bytes>& chunks, const FrameOptions& options = {});

// The whole file: header then records; the header's size field is the total.
Bytes fli_file(const FileHeader& header, const std::vector<Bytes>& frames);

// The later variant's header: its speed is in milliseconds, and it adds the
// pixel aspect and the offsets of the first two frame records.
struct FlcHeader {
  std::uint16_t frames = 0;
  std::uint16_t width = PICTURE_WIDTH;
  std::uint16_t height = PICTURE_HEIGHT;
  std::uint16_t magic = FLC_MAGIC;
  std::uint32_t speed_ms = 70;
  std::uint16_t aspect_dx = 0;  // 0 and 0: not known
  std::uint16_t aspect_dy = 0;
  // Default: where the first and second frame records are (0 when missing).
  std::optional<std::uint32_t> first_frame_offset;
  std::optional<std::uint32_t> second_frame_offset;
};
Bytes flc_file(const FlcHeader& header, const std::vector<Bytes>& records);

// A file around `header` (128 bytes, kept as given) with its size and frame
// count set, and, when `flc`, the offsets of its first two frame records
// (0 when missing): how a file is written in place of another, keeping
// every other byte of the other's header.
Bytes file_with_header(const Bytes& header, bool flc, std::uint16_t frames,
                       const std::vector<Bytes>& records);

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

struct LcPacket {
  std::uint8_t skip;
  int size;                        // 1..127 literal, -128..0 repeat
  std::vector<std::uint8_t> data;  // size bytes for a literal, 1 value for a repeat
};
using LcLine = std::vector<LcPacket>;
Bytes lc_payload(std::uint16_t first_line, const std::vector<LcLine>& lines);
// Same, with a line count that need not match the lines given.
Bytes lc_payload(std::uint16_t first_line, std::uint16_t line_count, const std::vector<LcLine>& lines);

// FLC's word-oriented delta. Each line given is one the chunk's line count
// counts: its opcode words, then its packet count and packets.
struct WordPacket {
  std::uint8_t skip;                 // columns passed before the run
  int count;                         // 1..127 words copied, 0 nothing, -128..-1 one word repeated
  std::vector<std::uint8_t> pixels;  // 2 * count pixels copied, or the repeated word's 2
};
struct WordLine {
  std::vector<std::uint16_t> opcodes;  // skip_lines() and last_pixel() words, in order
  std::vector<WordPacket> packets;
};
// An opcode word that skips `lines` lines (1 to 16384).
std::uint16_t skip_lines(std::uint16_t lines);
// An opcode word that puts `value` at the last pixel of the current line.
std::uint16_t last_pixel(std::uint8_t value);
Bytes word_delta_payload(const std::vector<WordLine>& lines);
// Same, with a line count that need not match the lines given.
Bytes word_delta_payload(std::uint16_t line_count, const std::vector<WordLine>& lines);
}  // namespace fli::writer
