#include "fli/records.h"

#include <cstring>

namespace fli {

FliHeader parse_fli_header(const std::uint8_t (&bytes)[FLI_HEADER_BYTES]) {
  FliHeader header;
  header.size = read_u32(bytes + 0);
  header.magic = read_u16(bytes + 4);
  header.frames = read_u16(bytes + 6);
  header.width = read_u16(bytes + 8);
  header.height = read_u16(bytes + 10);
  std::memcpy(header.bytes, bytes, FLI_HEADER_BYTES);
  return header;
}

FrameHeader parse_frame_header(const std::uint8_t* bytes) {
  return FrameHeader{read_u32(bytes + 0), read_u16(bytes + 4), read_u16(bytes + 6)};
}

ChunkHeader parse_chunk_header(const std::uint8_t* bytes) {
  return ChunkHeader{read_u32(bytes + 0), read_u16(bytes + 4)};
}

}  // namespace fli
