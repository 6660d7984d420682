/*
 * Turns raw header bytes into structs, one field at a time through read_u16 and read_u32, so
 * neither the host's byte order nor struct padding matters. Nothing is validated here: magics,
 * sizes and counts come out as stored.
 */
#include "fli/records.h"

#include <cstring>

namespace fli {

FliHeader parse_fli_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]) {
  FliHeader header;
  header.size = read_u32(bytes + header_at::SIZE);
  header.magic = read_u16(bytes + header_at::MAGIC);
  header.frames = read_u16(bytes + header_at::FRAMES);
  header.width = read_u16(bytes + header_at::WIDTH);
  header.height = read_u16(bytes + header_at::HEIGHT);
  header.speed = read_u16(bytes + header_at::SPEED);
  // The raw copy also keeps the bytes that no field covers.
  std::memcpy(header.bytes, bytes, FLI_HEADER_BYTES);
  return header;
}

FlcHeader parse_flc_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]) {
  FlcHeader h;
  h.size = read_u32(bytes + header_at::SIZE);
  h.magic = read_u16(bytes + header_at::MAGIC);
  h.frames = read_u16(bytes + header_at::FRAMES);
  h.width = read_u16(bytes + header_at::WIDTH);
  h.height = read_u16(bytes + header_at::HEIGHT);
  h.depth = read_u16(bytes + header_at::DEPTH);
  h.flags = read_u16(bytes + header_at::FLAGS);
  h.speed_ms = read_u32(bytes + header_at::SPEED);
  h.aspect_dx = read_u16(bytes + header_at::ASPECT_DX);
  h.aspect_dy = read_u16(bytes + header_at::ASPECT_DY);
  h.first_frame_offset = read_u32(bytes + header_at::FIRST_FRAME_OFFSET);
  h.second_frame_offset = read_u32(bytes + header_at::SECOND_FRAME_OFFSET);
  return h;
}

// The pointer carries no length, unlike the array references above: at least 10 bytes must be
// readable, since the delay at offset 8 is the last field taken.
FrameHeader parse_frame_header(const std::uint8_t* bytes) {
  return FrameHeader{read_u32(bytes + record_at::SIZE), read_u16(bytes + record_at::TYPE),
                     read_u16(bytes + record_at::CHUNKS), read_u16(bytes + record_at::DELAY)};
}

ChunkHeader parse_chunk_header(const std::uint8_t* bytes) {
  return ChunkHeader{read_u32(bytes + 0), read_u16(bytes + 4)};
}

}  // namespace fli
