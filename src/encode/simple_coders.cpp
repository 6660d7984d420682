#include "encode/simple_coders.h"

#include <algorithm>
#include <stdexcept>

#include "encode/changed_band.h"
#include "fli/format.h"

namespace fli::encode {

using writer::Bytes;
using writer::operator+=;

namespace {

// The packets of one byte-run row: fills of three or more equal pixels, and
// literals between them.
std::vector<writer::BrunPacket> brun_row_packets(const std::uint8_t* first, const std::uint8_t* last) {
  std::vector<writer::BrunPacket> packets;
  const auto* at = first;
  while (at != last) {
    const auto* same = at;
    while (same != last && *same == *at && static_cast<std::size_t>(same - at) < BRUN_FILL_MAX) ++same;
    if (same - at >= 3 || same == last) {
      packets.push_back({static_cast<int>(same - at), {*at}});
      at = same;
      continue;
    }
    // A literal up to the next run of three equal pixels.
    const auto* end = at;
    while (end != last && static_cast<std::size_t>(end - at) < BRUN_LITERAL_MAX &&
           !(last - end >= 3 && end[0] == end[1] && end[1] == end[2])) {
      ++end;
    }
    packets.push_back({-static_cast<int>(end - at), std::vector<std::uint8_t>(at, end)});
    at = end;
  }
  if (packets.size() <= LINE_PACKETS_MAX) return packets;
  // Too many packets for the count byte: literals alone take the fewest.
  packets.clear();
  for (at = first; at != last;) {
    const auto* end = at + std::min<std::ptrdiff_t>(last - at, BRUN_LITERAL_MAX);
    packets.push_back({-static_cast<int>(end - at), std::vector<std::uint8_t>(at, end)});
    at = end;
  }
  if (packets.size() > LINE_PACKETS_MAX) throw std::invalid_argument("a row wider than 255 literals");
  return packets;
}

}  // namespace

Bytes brun_picture(const std::vector<std::uint8_t>& pixels, std::uint16_t width) {
  Bytes bytes;
  for (std::size_t row = 0; row * width < pixels.size(); ++row) {
    const std::uint8_t* first = pixels.data() + row * width;
    bytes += writer::brun_row(brun_row_packets(first, first + width));
  }
  return bytes;
}

Bytes lc_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  constexpr std::size_t W = PICTURE_WIDTH;
  const std::optional<LineBand> band = changed_band(before, after, W, PICTURE_HEIGHT);
  if (!band) return writer::lc_payload(0, {});
  std::vector<writer::LcLine> lines;
  for (std::size_t y = band->first; y <= band->last; ++y) {
    const std::uint8_t* was = &before[y * W];
    const std::uint8_t* now = &after[y * W];
    writer::LcLine line;
    std::size_t x = 0, column = 0;
    while (x < W) {
      if (was[x] == now[x]) {
        ++x;
        continue;
      }
      // A skip of more than 255 is a skip of 255 and a packet that writes
      // the next pixel again as it was: a packet of no pixels would be read
      // differently by different readers.
      while (x - column > LC_SKIP_MAX) {
        line.push_back({static_cast<std::uint8_t>(LC_SKIP_MAX), 1, {now[column + LC_SKIP_MAX]}});
        column += LC_SKIP_MAX + 1;
      }
      const auto skip = static_cast<std::uint8_t>(x - column);
      std::size_t end = x;
      while (end < W && end - x < LC_LITERAL_MAX && was[end] != now[end]) ++end;
      if (std::all_of(now + x, now + end, [&](std::uint8_t v) { return v == now[x]; }) && end - x > 2) {
        line.push_back({skip, -static_cast<int>(end - x), {now[x]}});
      } else {
        line.push_back({skip, static_cast<int>(end - x), std::vector<std::uint8_t>(now + x, now + end)});
      }
      x = column = end;
    }
    if (line.size() > LINE_PACKETS_MAX) throw std::invalid_argument("line needs more than 255 packets");
    lines.push_back(std::move(line));
  }
  return writer::lc_payload(static_cast<std::uint16_t>(band->first), lines);
}

Bytes word_delta(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 std::uint16_t width, std::uint16_t height) {
  const std::size_t w = width;
  // Words cover the even part of a line; an odd width's last pixel has its opcode.
  const std::size_t words = w / 2;
  std::vector<writer::WordLine> lines;
  std::size_t skipped = 0;  // unchanged lines since the last line written
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* was = before.data() + y * w;
    const std::uint8_t* now = after.data() + y * w;
    if (std::equal(was, was + w, now)) {
      ++skipped;
      continue;
    }
    writer::WordLine line;
    for (; skipped > 0; skipped -= std::min<std::size_t>(skipped, 0x4000)) {
      line.opcodes.push_back(
          writer::skip_lines(static_cast<std::uint16_t>(std::min<std::size_t>(skipped, 0x4000))));
    }
    if (w % 2 == 1 && was[w - 1] != now[w - 1]) line.opcodes.push_back(writer::last_pixel(now[w - 1]));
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
      // A skip of more than 255 columns is a skip of 254 (a whole number of
      // words) and a packet that writes the next word again as it was,
      // never a packet of no words.
      constexpr std::size_t SKIP_WORDS = LC_SKIP_MAX / 2;
      while (2 * (word - column) > LC_SKIP_MAX) {
        const std::size_t again = column + SKIP_WORDS;
        line.packets.push_back({2 * SKIP_WORDS, 1, {now[2 * again], now[2 * again + 1]}});
        column += SKIP_WORDS + 1;
      }
      const auto skip = static_cast<std::uint8_t>(2 * (word - column));
      std::size_t end = word;
      while (end < words && end - word < WORD_COPY_MAX && changed(end)) ++end;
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
  return writer::word_delta_payload(lines);
}

}  // namespace fli::encode
