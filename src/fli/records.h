// The records of an FLI file: file header, frame header, chunk header and the
// chunk type codes, and those the later variant (FLC) adds. All multi-byte
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fli {

constexpr std::uint16_t FLI_MAGIC = 0xAF11;
constexpr std::uint16_t FRAME_MAGIC = 0xF1FA;

constexpr std::size_t FLI_HEADER_BYTES = 128;
constexpr std::size_t FRAME_HEADER_BYTES = 16;
constexpr std::size_t CHUNK_HEADER_BYTES = 6;

// Chunk type codes: the low byte of a chunk header's type.
constexpr std::uint8_t FLI_COLOR = 11;
constexpr std::uint8_t FLI_LC = 12;
constexpr std::uint8_t FLI_BLACK = 13;
constexpr std::uint8_t FLI_BRUN = 15;
constexpr std::uint8_t FLI_COPY = 16;

// The later variant: its file magic, the type of the record that may stand
// before its first frame record, and the chunk types it adds. An FLC reader
// matches a chunk's type word whole; codes 11 to 16 mean there what they mean
// in FLI.
constexpr std::uint16_t FLC_MAGIC = 0xAF12;
constexpr std::uint16_t PREFIX_TYPE = 0xF100;
constexpr std::uint16_t FLC_COLOR_256 = 4;   // 8-bit colour values
constexpr std::uint16_t FLC_WORD_DELTA = 7;  // word-oriented line delta
constexpr std::uint16_t FLC_THUMBNAIL = 18;  // a small picture, skipped by readers

struct FliHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bytes[FLI_HEADER_BYTES] = {};  // the whole header as read
};

struct FrameHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t chunks = 0;
};

struct ChunkHeader {
  std::uint32_t size = 0;
  std::uint16_t type = 0;
};

inline std::uint16_t read_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Fills the fields from the raw header bytes.
FliHeader parse_fli_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]);
FrameHeader parse_frame_header(const std::uint8_t* bytes);
ChunkHeader parse_chunk_header(const std::uint8_t* bytes);

}  // namespace fli
