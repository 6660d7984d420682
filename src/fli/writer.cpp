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
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes u32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes chunk(std::uint16_t type, const Bytes& payload, bool pad) {
  std::size_t length = CHUNK_HEADER_BYTES + payload.size();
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
  return u32(size) + u16(options.magic) + u16(count) + u16(options.delay_ms) +
         repeat(FRAME_HEADER_BYTES - 10, 0) + body;
}

Bytes fli_file(const FileHeader& header, const std::vector<Bytes>& frames) {
  Bytes records;
  for (const Bytes& f : frames) records += f;
  Bytes bytes = u32(static_cast<std::uint32_t>(FLI_HEADER_BYTES + records.size())) + u16(header.magic) +
                u16(header.frames) + u16(header.width) + u16(header.height) + u16(8) /* depth */ +
                u16(0) /* flags */ + u16(header.speed);
  bytes.resize(FLI_HEADER_BYTES, 0);
  return bytes + records;
}

Bytes flc_file(const FlcHeader& header, const std::vector<Bytes>& records) {
  Bytes body;
  std::vector<std::uint32_t> frame_offsets;
  for (const Bytes& r : records) {
    if (r.size() >= 6 && read_u16(r.data() + 4) == FRAME_MAGIC) {
      frame_offsets.push_back(static_cast<std::uint32_t>(FLI_HEADER_BYTES + body.size()));
    }
    body += r;
  }
  const auto nth_frame = [&](std::size_t n) { return n < frame_offsets.size() ? frame_offsets[n] : 0u; };
  Bytes bytes = u32(static_cast<std::uint32_t>(FLI_HEADER_BYTES + body.size())) + u16(header.magic) +
                u16(header.frames) + u16(header.width) + u16(header.height) + u16(8) /* depth */ +
                u16(3) /* flags: written and closed */ + u32(header.speed_ms);
  bytes.resize(38, 0);
  bytes += u16(header.aspect_dx) + u16(header.aspect_dy);
  bytes.resize(80, 0);
  bytes += u32(header.first_frame_offset.value_or(nth_frame(0))) +
           u32(header.second_frame_offset.value_or(nth_frame(1)));
  bytes.resize(FLI_HEADER_BYTES, 0);
  return bytes + body;
}

Bytes color_payload(const std::vector<ColorPacket>& packets) {
  Bytes bytes = u16(static_cast<std::uint16_t>(packets.size()));
  for (const ColorPacket& packet : packets) {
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
    bytes.push_back(static_cast<std::uint8_t>(packet.size));
    bytes += packet.data;
  }
  return bytes;
}

namespace {

// Byte-run rows; with `exact_count` false a row's packet count keeps only its
// low byte, which FLC readers ignore.
Bytes brun_rows(const std::vector<std::uint8_t>& pixels, std::uint16_t width, bool exact_count) {
  Bytes bytes;
  for (std::size_t row = 0; row * width < pixels.size(); ++row) {
    const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(row * width);
    const auto last = first + width;
    std::vector<BrunPacket> packets;
    auto at = first;
    while (at != last) {
      auto same = at;
      while (same != last && *same == *at && same - at < 127) ++same;
      if (same - at >= 3 || same == last) {
        packets.push_back({static_cast<int>(same - at), {*at}});
        at = same;
        continue;
      }
      // Literal until the next run of three equal bytes or 128 bytes.
      auto end = at;
      while (end != last && end - at < 128 && !(last - end >= 3 && end[0] == end[1] && end[1] == end[2])) {
        ++end;
      }
      packets.push_back({-static_cast<int>(end - at), std::vector<std::uint8_t>(at, end)});
      at = end;
    }
    if (exact_count && packets.size() > 255) throw std::invalid_argument("row needs more than 255 packets");
    bytes += brun_row(packets);  // the count keeps its low byte
  }
  return bytes;
}

}  // namespace

Bytes brun_picture(const std::vector<std::uint8_t>& pixels, std::uint16_t width) {
  return brun_rows(pixels, width, true);
}

Bytes flc_brun_picture(const std::vector<std::uint8_t>& pixels, std::uint16_t width) {
  return brun_rows(pixels, width, false);
}

Bytes lc_payload(std::uint16_t first_line, const std::vector<LcLine>& lines) {
  return lc_payload(first_line, static_cast<std::uint16_t>(lines.size()), lines);
}

Bytes lc_payload(std::uint16_t first_line, std::uint16_t line_count, const std::vector<LcLine>& lines) {
  Bytes bytes = u16(first_line) + u16(line_count);
  for (const LcLine& line : lines) {
    bytes.push_back(static_cast<std::uint8_t>(line.size()));
    for (const LcPacket& packet : line) {
      bytes.push_back(packet.skip);
      bytes.push_back(static_cast<std::uint8_t>(packet.size));
      bytes += packet.data;
    }
  }
  return bytes;
}

Bytes lc_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  constexpr std::size_t W = 320, H = 200;
  std::vector<LcLine> lines;
  std::size_t first = H, last = 0;
  for (std::size_t y = 0; y < H; ++y) {
    if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(y * W),
                    before.begin() + static_cast<std::ptrdiff_t>((y + 1) * W),
                    after.begin() + static_cast<std::ptrdiff_t>(y * W))) {
      first = std::min(first, y);
      last = y;
    }
  }
  if (first == H) return lc_payload(0, {});
  for (std::size_t y = first; y <= last; ++y) {
    LcLine line;
    std::size_t x = 0, column = 0;
    while (x < W) {
      if (before[y * W + x] == after[y * W + x]) {
        ++x;
        continue;
      }
      // Skips of more than 255 are split with empty repeats.
      while (x - column > 255) {
        line.push_back({255, 0, {0}});
        column += 255;
      }
      const auto skip = static_cast<std::uint8_t>(x - column);
      std::size_t end = x;
      while (end < W && end - x < 127 && before[y * W + end] != after[y * W + end]) ++end;
      const auto* p = &after[y * W];
      if (std::all_of(p + x, p + end, [&](std::uint8_t v) { return v == p[x]; }) && end - x > 2) {
        line.push_back({skip, -static_cast<int>(end - x), {p[x]}});
      } else {
        line.push_back({skip, static_cast<int>(end - x), std::vector<std::uint8_t>(p + x, p + end)});
      }
      x = column = end;
    }
    if (line.size() > 255) throw std::invalid_argument("line needs more than 255 packets");
    lines.push_back(std::move(line));
  }
  return lc_payload(static_cast<std::uint16_t>(first), lines);
}

std::uint16_t skip_lines(std::uint16_t lines) {
  if (lines == 0 || lines > 0x4000) throw std::invalid_argument("a skip word skips 1 to 16384 lines");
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

Bytes word_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 std::uint16_t width, std::uint16_t height) {
  const std::size_t w = width;
  // Words cover the even part of a line; an odd width's last pixel has its opcode.
  const std::size_t words = w / 2;
  std::vector<WordLine> lines;
  std::size_t skipped = 0;  // unchanged lines since the last line written
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* was = before.data() + y * w;
    const std::uint8_t* now = after.data() + y * w;
    if (std::equal(was, was + w, now)) {
      ++skipped;
      continue;
    }
    WordLine line;
    for (; skipped > 0; skipped -= std::min<std::size_t>(skipped, 0x4000)) {
      line.opcodes.push_back(skip_lines(static_cast<std::uint16_t>(std::min<std::size_t>(skipped, 0x4000))));
    }
    if (w % 2 == 1 && was[w - 1] != now[w - 1]) line.opcodes.push_back(last_pixel(now[w - 1]));
    const auto changed = [&](std::size_t word) {
      return was[2 * word] != now[2 * word] || was[2 * word + 1] != now[2 * word + 1];
    };
    const auto same_word = [&](std::size_t a, std::size_t b) {
      return now[2 * a] == now[2 * b] && now[2 * a + 1] == now[2 * b + 1];
    };
    std::size_t column = 0;  // in words
    for (std::size_t word = 0; word < words;) {
      if (!changed(word)) {
        ++word;
        continue;
      }
      // Skips of more than 255 columns are split with packets that copy nothing.
      while (2 * (word - column) > 255) {
        line.packets.push_back({254, 0, {}});
        column += 127;
      }
      const auto skip = static_cast<std::uint8_t>(2 * (word - column));
      std::size_t end = word;
      while (end < words && end - word < 127 && changed(end)) ++end;
      std::size_t same = word;
      while (same < end && same_word(same, word)) ++same;
      if (same - word >= 2) {
        end = same;
        line.packets.push_back({skip, -static_cast<int>(end - word), {now[2 * word], now[2 * word + 1]}});
      } else {
        line.packets.push_back({skip, static_cast<int>(end - word), Bytes(now + 2 * word, now + 2 * end)});
      }
      word = column = end;
    }
    lines.push_back(std::move(line));
    skipped = 0;
  }
  return word_delta_payload(lines);
}

}  // namespace fli::writer
