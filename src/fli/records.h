// The records of an FLI or FLC file as read: file header, frame header and
// chunk header (their magics and types are in format.h). All multi-byte
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fli/format.h"

namespace fli {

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
