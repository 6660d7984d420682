// The records of an FLI or FLC file as read: file header, frame header and
// chunk header (their magics and types are in format.h). All multi-byte
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fli/format.h"

namespace fli {

// Where the file header's fields lie, in bytes from its start. Both variants
// share the first five and the speed's place: FLI's speed is a u16 in ticks
// of 1/70 s, FLC's a u32 in milliseconds. The rest are FLC's.
namespace header_at {
constexpr std::size_t SIZE = 0;
constexpr std::size_t MAGIC = 4;
constexpr std::size_t FRAMES = 6;
constexpr std::size_t WIDTH = 8;
constexpr std::size_t HEIGHT = 10;
constexpr std::size_t DEPTH = 12;
constexpr std::size_t FLAGS = 14;
constexpr std::size_t SPEED = 16;
constexpr std::size_t ASPECT_DX = 38;
constexpr std::size_t ASPECT_DY = 40;
constexpr std::size_t FIRST_FRAME_OFFSET = 80;
constexpr std::size_t SECOND_FRAME_OFFSET = 84;
}  // namespace header_at

// Where a record header's fields lie: FLC's delay is a u16 in milliseconds,
// a word FLI leaves unused.
namespace record_at {
constexpr std::size_t SIZE = 0;
constexpr std::size_t TYPE = 4;
constexpr std::size_t CHUNKS = 6;
constexpr std::size_t DELAY = 8;
}  // namespace record_at

struct FliHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t speed = 0;                    // in ticks (TICKS_PER_SECOND); the player does not use it
  std::uint8_t bytes[FLI_HEADER_BYTES] = {};  // the whole header as read
};

// The later variant's header.
struct FlcHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;  // frame records before the ring record
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t depth = 0;  // not used
  std::uint16_t flags = 0;  // not used
  std::uint32_t speed_ms = 0;
  // aspect_dx pixels across are as long as aspect_dy pixels down; 0 when not known.
  std::uint16_t aspect_dx = 0;
  std::uint16_t aspect_dy = 0;
  // As written, often wrongly: records are found by walking from byte 128.
  std::uint32_t first_frame_offset = 0;
  std::uint32_t second_frame_offset = 0;
};

struct FrameHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t chunks = 0;
  std::uint16_t delay_ms = 0;  // FLC's own delay for the record when not 0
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

// Fill the fields from the raw header bytes: FLI_HEADER_BYTES of a file,
// FRAME_HEADER_BYTES of a record, CHUNK_HEADER_BYTES of a chunk.
FliHeader parse_fli_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]);
FlcHeader parse_flc_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]);
FrameHeader parse_frame_header(const std::uint8_t* bytes);
ChunkHeader parse_chunk_header(const std::uint8_t* bytes);

}  // namespace fli
