/*
 * Loads a whole FLI or FLC file into memory and gathers what a replacement must carry over. The
 * magic and header length are checked first, and failing either is an error. The records are then
 * walked by their stored sizes; a size too small to hold a record header just ends the walk and
 * keeps what was found. Whether a ring record exists is settled last, since it depends on how many
 * frame records turned up.
 */
#include "encode/original.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/input_file.h"
#include "fli/records.h"

namespace fli::encode {
namespace {

// The whole file, or standard input for "-": it is read once.
base::Result<writer::Bytes> read_whole(const std::string& path) {
  const int fd = base::open_input(path);
  if (fd < 0) return base::unreadable(path, base::system_reason(errno));
  // From here the stream owns the descriptor, and every return closes it.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
  if (!file) {
    // Saved first because close may overwrite errno; fdopen failed, so the descriptor is still
    // ours to close.
    const int reason = errno;
    ::close(fd);
    return base::unreadable(path, base::system_reason(reason));
  }
  writer::Bytes bytes;
  std::uint8_t block[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    bytes.insert(bytes.end(), block, block + got);
    if (got < sizeof block) break;
  }
  // A short read means either the end or an error, and this tells them apart.
  if (std::ferror(file.get())) return base::unreadable(path, base::system_reason(errno));
  return bytes;
}

}  // namespace

base::Result<Original> read_original(const std::string& path) {
  base::Result<writer::Bytes> read = read_whole(path);
  if (!read) return read.error();
  const writer::Bytes& file = *read;
  // Enough for the magic alone, so a 50-byte text file is reported as not FLI or FLC, and a
  // 50-byte FLI as cut short.
  if (file.size() < 6) return base::fault(path, "the file ends inside its header");
  Original original;
  const std::uint16_t magic = read_u16(file.data() + header_at::MAGIC);
  if (magic != FLI_MAGIC && magic != FLC_MAGIC) return base::fault(path, "not an FLI or FLC file");
  if (file.size() < FLI_HEADER_BYTES) return base::fault(path, "the file ends inside its header");
  original.flc = magic == FLC_MAGIC;
  original.header.assign(file.begin(), file.begin() + FLI_HEADER_BYTES);
  original.frames = read_u16(file.data() + header_at::FRAMES);
  original.width = original.flc ? read_u16(file.data() + header_at::WIDTH) : PICTURE_WIDTH;
  original.height = original.flc ? read_u16(file.data() + header_at::HEIGHT) : PICTURE_HEIGHT;
  original.colour_chunk = original.flc ? FLC_COLOR_256 : FLI_COLOR;

  // The records as stored, for as long as their sizes hold.
  bool colour_found = false;
  std::size_t frame_records = 0;
  for (std::size_t at = FLI_HEADER_BYTES; at + FRAME_HEADER_BYTES <= file.size();) {
    // A last record cut short by the file's end still counts, as readers
    // that stop at the end take it.
    const FrameHeader record = parse_frame_header(file.data() + at);
    const std::size_t size = std::min<std::size_t>(record.size, file.size() - at);
    // A size of 0 would keep the walk at the same place forever.
    if (size < FRAME_HEADER_BYTES) break;
    const std::uint16_t type = record.magic;
    if (type != FRAME_MAGIC) {
      if (frame_records == 0)
        original.before_frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                                            file.begin() + static_cast<std::ptrdiff_t>(at + size));
    } else {
      ++frame_records;
      original.delays.push_back(record.delay_ms);
      // Goes through the chunks of successive frames until an FLC's first colour chunk settles the
      // type; an FLI keeps the one set above.
      for (std::size_t chunk = at + FRAME_HEADER_BYTES;
           !colour_found && chunk + CHUNK_HEADER_BYTES <= at + size;) {
        const ChunkHeader chunk_header = parse_chunk_header(file.data() + chunk);
        const std::uint32_t chunk_size = chunk_header.size;
        const std::uint16_t chunk_type = chunk_header.type;
        if (original.flc && (chunk_type == FLC_COLOR_256 || chunk_type == FLI_COLOR)) {
          original.colour_chunk = chunk_type;
          colour_found = true;
        }
        if (chunk_size < CHUNK_HEADER_BYTES) break;
        chunk += chunk_size;
      }
    }
    at += size;
  }
  // With 10 frames in the header, an 11th frame record is the ring; 14 records still leave 11
  // delays.
  original.ring = frame_records > original.frames;
  if (original.delays.size() > std::size_t{original.frames} + 1)
    original.delays.resize(std::size_t{original.frames} + 1);
  return original;
}

}  // namespace fli::encode
