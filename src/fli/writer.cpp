/*
 * Builds FLI and FLC files from the inside out as byte vectors: the payload functions lay out
 * packets, chunk wraps a payload, frame joins chunks into a record, and the file functions put a
 * header before the records. Each level takes finished bytes from the one below, so sizes and
 * offsets come from what is already built. A packet's size and data are written as given, without
 * comparing them.
 */
#include "fli/writer.h"

#include <algorithm>
#include <stdexcept>

namespace fli::writer {

Bytes& operator+=(Bytes& bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

Bytes operator+(Bytes bytes, const Bytes& more) { return bytes += more; }

Bytes u16(std::uint16_t value) {
  // Low byte first: 0xAF12 becomes 0x12, 0xAF.
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes u32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes chunk(std::uint16_t type, const Bytes& payload, bool pad) {
  std::size_t length = CHUNK_HEADER_BYTES + payload.size();
  // The length is raised before the header is built so that the size field counts the pad: a
  // 7-byte payload makes 13 bytes, stored as 14 with one zero after it.
  const bool add_pad = pad && length % 2 == 1;
  if (add_pad) ++length;
  Bytes bytes = chunk_with_size(static_cast<std::uint32_t>(length), type, payload);
  if (add_pad) bytes.push_back(0);
  return bytes;
}

Bytes chunk_with_size(std::uint32_t size, std::uint16_t type, const Bytes& payload) {
  return u32(size) + u16(type) + payload;
}

Bytes frame(const std::vector<Bytes>& chunks, const FrameOptions& options) {
  Bytes body;
  for (const Bytes& c : chunks) body += c;
  const auto size = options.size.value_or(static_cast<std::uint32_t>(FRAME_HEADER_BYTES + body.size()));
  const auto count = options.chunks.value_or(static_cast<std::uint16_t>(chunks.size()));
  // The fields before the zeros take 4 + 2 + 2 + 2 = 10 bytes, so six zeros complete the header.
  return u32(size) + u16(options.magic) + u16(count) + u16(options.delay_ms) +
         repeat(FRAME_HEADER_BYTES - 10, 0) + body;
}

Bytes fli_file(const FileHeader& header, const std::vector<Bytes>& frames) {
  Bytes records;
  for (const Bytes& f : frames) records += f;
  Bytes bytes = u32(static_cast<std::uint32_t>(FLI_HEADER_BYTES + records.size())) + u16(header.magic) +
                u16(header.frames) + u16(header.width) + u16(header.height) + u16(8) /* depth */ +
                u16(0) /* flags */ + u16(header.speed);
  // The fields end at byte 18; zeros fill the rest up to the first record.
  bytes.resize(FLI_HEADER_BYTES, 0);
  return bytes + records;
}

Bytes flc_file(const FlcHeader& header, const std::vector<Bytes>& records) {
  Bytes body;
  std::vector<std::uint32_t> frame_offsets;
  for (const Bytes& r : records) {
    // Records of another type, such as a prefix, get no offset. The type word lies in bytes 4 and
    // 5, hence the length test. The offset is taken before the record joins the body, so it points
    // at the record's start.
    if (r.size() >= 6 && read_u16(r.data() + 4) == FRAME_MAGIC) {
      frame_offsets.push_back(static_cast<std::uint32_t>(FLI_HEADER_BYTES + body.size()));
    }
    body += r;
  }
  const auto nth_frame = [&](std::size_t n) { return n < frame_offsets.size() ? frame_offsets[n] : 0u; };
  Bytes bytes = u32(static_cast<std::uint32_t>(FLI_HEADER_BYTES + body.size())) + u16(header.magic) +
                u16(header.frames) + u16(header.width) + u16(header.height) + u16(8) /* depth */ +
                u16(3) /* flags: written and closed */ + u32(header.speed_ms);
  // Each resize pads with zeros to the next field's fixed place: from 20 to the aspect at 38, then
  // from 42 to the offsets at 80. It must stay ahead of the bytes written so far, or it would cut
  // them off.
  bytes.resize(38, 0);
  bytes += u16(header.aspect_dx) + u16(header.aspect_dy);
  bytes.resize(80, 0);
  bytes += u32(header.first_frame_offset.value_or(nth_frame(0))) +
           u32(header.second_frame_offset.value_or(nth_frame(1)));
  bytes.resize(FLI_HEADER_BYTES, 0);
  return bytes + body;
}

Bytes file_with_header(const Bytes& header, bool flc, std::uint16_t frames,
                       const std::vector<Bytes>& records) {
  if (header.size() != FLI_HEADER_BYTES) throw std::invalid_argument("a file header is 128 bytes");
  Bytes bytes = header;
  std::vector<std::uint32_t> frame_offsets;
  for (const Bytes& r : records) {
    if (r.size() >= 6 && read_u16(r.data() + 4) == FRAME_MAGIC) {
      frame_offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
    bytes += r;
  }
  // Overwrites in place and never grows the vector; the header length check above keeps the
  // offsets used here in range. The size goes in last because it needs the records appended.
  const auto put = [&](std::size_t at, const Bytes& value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0, u32(static_cast<std::uint32_t>(bytes.size())));
  put(6, u16(frames));
  if (flc) {
    put(80, u32(frame_offsets.empty() ? 0 : frame_offsets[0]));
    put(84, u32(frame_offsets.size() < 2 ? 0 : frame_offsets[1]));
  }
  return bytes;
}

Bytes color_payload(const std::vector<ColorPacket>& packets) {
  Bytes bytes = u16(static_cast<std::uint16_t>(packets.size()));
  for (const ColorPacket& packet : packets) {
    // An empty packet is refused because its count byte of 0 would mean 256 colours.
    if (packet.rgb.size() % 3 != 0 || packet.rgb.empty() || packet.rgb.size() > 768) {
      throw std::invalid_argument("colour packet needs 1 to 256 colours of 3 bytes");
    }
    bytes.push_back(packet.skip);
    bytes.push_back(static_cast<std::uint8_t>(packet.rgb.size() / 3));  // 256 wraps to 0
    bytes += packet.rgb;
  }
  return bytes;
}

Bytes brun_row(const std::vector<BrunPacket>& packets) {
  Bytes bytes{static_cast<std::uint8_t>(packets.size())};
  for (const BrunPacket& packet : packets) {
    // A negative size is stored in two's complement: a literal of 5 pixels, size -5, becomes 251.
    bytes.push_back(static_cast<std::uint8_t>(packet.size));
    bytes += packet.data;
  }
  return bytes;
}

Bytes lc_payload(std::uint16_t first_line, const std::vector<LcLine>& lines) {
  return lc_payload(first_line, static_cast<std::uint16_t>(lines.size()), lines);
}

Bytes lc_payload(std::uint16_t first_line, std::uint16_t line_count, const std::vector<LcLine>& lines) {
  Bytes bytes = u16(first_line) + u16(line_count);
  for (const LcLine& line : lines) {
    // A line without packets still writes a count of 0, so the lines after it keep their places.
    bytes.push_back(static_cast<std::uint8_t>(line.size()));
    for (const LcPacket& packet : line) {
      bytes.push_back(packet.skip);
      bytes.push_back(static_cast<std::uint8_t>(packet.size));
      bytes += packet.data;
    }
  }
  return bytes;
}

std::uint16_t skip_lines(std::uint16_t lines) {
  if (lines == 0 || lines > 0x4000) throw std::invalid_argument("a skip word skips 1 to 16384 lines");
  // Two's complement of the count: 1 gives 0xFFFF and 16384 gives 0xC000. The limit keeps both top
  // bits set, which tells a skip from a last_pixel word (0x80 in its high byte) and from a packet
  // count.
  return static_cast<std::uint16_t>(0x10000 - lines);
}

std::uint16_t last_pixel(std::uint8_t value) { return static_cast<std::uint16_t>(0x8000 | value); }

Bytes word_delta_payload(const std::vector<WordLine>& lines) {
  return word_delta_payload(static_cast<std::uint16_t>(lines.size()), lines);
}

Bytes word_delta_payload(std::uint16_t line_count, const std::vector<WordLine>& lines) {
  Bytes bytes = u16(line_count);
  for (const WordLine& line : lines) {
    for (std::uint16_t opcode : line.opcodes) bytes += u16(opcode);
    // The packet count ends the line's opcode words, and clear top bits are what mark it as a
    // count, so it must stay below 0x4000.
    if (line.packets.size() > 0x3FFF) throw std::invalid_argument("line needs more than 16383 packets");
    bytes += u16(static_cast<std::uint16_t>(line.packets.size()));
    for (const WordPacket& packet : line.packets) {
      bytes.push_back(packet.skip);
      bytes.push_back(static_cast<std::uint8_t>(packet.count));
      bytes += packet.pixels;
    }
  }
  return bytes;
}

}  // namespace fli::writer
