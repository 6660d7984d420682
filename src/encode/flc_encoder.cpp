#include "encode/flc_encoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "fli/records.h"

namespace fli::encode {
namespace {

using writer::Bytes;
using writer::operator+=;

void put_u16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A chunk of `type` around `payload`, one zero byte added (and counted in its
// size) when its length is odd, so that every chunk is even and its size
// field exact.
Bytes even_chunk(std::uint16_t type, const Bytes& payload) { return writer::chunk(type, payload, true); }

// The least bytes a byte-run picture can take: a count byte a row, and two
// bytes at least for each packet, which covers at most 128 pixels.
std::size_t least_byte_run_bytes(std::size_t width, std::size_t height) {
  return CHUNK_HEADER_BYTES + height * (1 + 2 * ((width + BRUN_LITERAL_MAX - 1) / BRUN_LITERAL_MAX));
}

// One byte-run row: fills of equal pixels where they save bytes, literals
// between; false when the row needs more than 255 packets even in literals
// of 128, the most the count byte holds.
bool byte_run_row(const std::uint8_t* row, std::size_t width, Bytes& out) {
  const std::size_t count_at = out.size();
  out.push_back(0);
  std::size_t packets = 0;
  std::size_t x = 0;
  const auto run_at = [&](std::size_t at) {
    std::size_t end = at + 1;
    while (end < width && end - at < BRUN_FILL_MAX && row[end] == row[at]) ++end;
    return end - at;
  };
  while (x < width) {
    const std::size_t run = run_at(x);
    if (run >= 2 || x + 1 == width) {
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(row[x]);
      x += run;
    } else {
      // A literal up to the next run of three equal pixels.
      std::size_t end = x + 1;
      while (end < width && end - x < BRUN_LITERAL_MAX &&
             !(end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2])) {
        ++end;
      }
      out.push_back(static_cast<std::uint8_t>(-static_cast<int>(end - x)));
      out.insert(out.end(), row + x, row + end);
      x = end;
    }
    ++packets;
  }
  if (packets <= LINE_PACKETS_MAX) {
    out[count_at] = static_cast<std::uint8_t>(packets);
    return true;
  }
  // Literals alone take the fewest packets.
  out.resize(count_at);
  packets = (width + BRUN_LITERAL_MAX - 1) / BRUN_LITERAL_MAX;
  if (packets > LINE_PACKETS_MAX) return false;
  out.push_back(static_cast<std::uint8_t>(packets));
  for (x = 0; x < width; x += BRUN_LITERAL_MAX) {
    const std::size_t n = std::min(BRUN_LITERAL_MAX, width - x);
    out.push_back(static_cast<std::uint8_t>(-static_cast<int>(n)));
    out.insert(out.end(), row + x, row + x + n);
  }
  return true;
}

// The byte-run picture's payload, or nothing when a row cannot keep to 255
// packets.
std::optional<Bytes> byte_run_payload(const std::uint8_t* pixels, std::size_t width, std::size_t height) {
  Bytes out;
  out.reserve(width * height / 2 + height);
  for (std::size_t y = 0; y < height; ++y) {
    if (!byte_run_row(pixels + y * width, width, out)) return std::nullopt;
  }
  return out;
}

// The packets of one line of a word delta over the words that cover the
// line's first `words` * 2 pixels; returns how many. A packet skips up to 254
// columns (whole words), then copies 1 to 127 words or repeats one word 2 to
// 128 times. A longer stretch of unchanged words is passed by a skip of 254
// and a copy of the next word as it was: never a packet of no words.
std::size_t word_line(const std::uint8_t* was, const std::uint8_t* now, std::size_t words, Bytes& out,
                      std::vector<std::uint16_t>& run) {
  const auto changed = [&](std::size_t k) {
    return was[2 * k] != now[2 * k] || was[2 * k + 1] != now[2 * k + 1];
  };
  const auto same = [&](std::size_t a, std::size_t b) {
    return now[2 * a] == now[2 * b] && now[2 * a + 1] == now[2 * b + 1];
  };
  // Equal words from each word on, at most 128.
  run.resize(words);
  for (std::size_t k = words; k-- > 0;) {
    run[k] = static_cast<std::uint16_t>(
        k + 1 < words && same(k, k + 1) ? std::min<std::size_t>(run[k + 1] + 1, 128) : 1);
  }
  constexpr std::size_t SKIP_WORDS = LC_SKIP_MAX / 2;
  std::size_t packets = 0;
  std::size_t column = 0;  // the word after the last packet
  for (std::size_t k = 0; k < words;) {
    if (!changed(k)) {
      ++k;
      continue;
    }
    while (k - column > SKIP_WORDS) {
      const std::size_t again = column + SKIP_WORDS;
      out.push_back(static_cast<std::uint8_t>(2 * SKIP_WORDS));
      out.push_back(1);
      out.push_back(now[2 * again]);
      out.push_back(now[2 * again + 1]);
      ++packets;
      column = again + 1;
    }
    out.push_back(static_cast<std::uint8_t>(2 * (k - column)));
    ++packets;
    if (run[k] >= 2) {
      out.push_back(static_cast<std::uint8_t>(-static_cast<int>(run[k])));
      out.push_back(now[2 * k]);
      out.push_back(now[2 * k + 1]);
      k = column = k + run[k];
      continue;
    }
    // Copied words up to a run of three equal words, or a gap of two
    // unchanged ones, which a new packet passes for fewer bytes.
    std::size_t end = k + 1;
    while (end < words && end - k < WORD_COPY_MAX) {
      if (changed(end)) {
        if (run[end] >= 3) break;
        ++end;
      } else if (end + 1 < words && end + 1 - k < WORD_COPY_MAX && changed(end + 1) && run[end + 1] < 3) {
        end += 2;
      } else {
        break;
      }
    }
    out.push_back(static_cast<std::uint8_t>(end - k));
    out.insert(out.end(), now + 2 * k, now + 2 * end);
    k = column = end;
  }
  return packets;
}

// The word delta from `was` to `now`: lines that did not change are skipped
// by opcode words (1 to 16384 lines each), an odd width's last pixel is set
// by its own opcode, and the count of lines is exact. Always even in length.
Bytes word_delta_payload(const std::uint8_t* was, const std::uint8_t* now, std::size_t width,
                         std::size_t height) {
  Bytes out;
  put_u16(out, 0);
  std::size_t lines = 0, skipped = 0;
  const std::size_t words = width / 2;
  const bool odd = width % 2 == 1;
  std::vector<std::uint16_t> run;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* a = was + y * width;
    const std::uint8_t* b = now + y * width;
    if (std::memcmp(a, b, width) == 0) {
      ++skipped;
      continue;
    }
    for (; skipped > 0;) {
      const std::size_t n = std::min<std::size_t>(skipped, 0x4000);
      put_u16(out, writer::skip_lines(static_cast<std::uint16_t>(n)));
      skipped -= n;
    }
    if (odd && a[width - 1] != b[width - 1]) put_u16(out, writer::last_pixel(b[width - 1]));
    const std::size_t count_at = out.size();
    put_u16(out, 0);
    const std::size_t packets = word_line(a, b, words, out, run);
    if (packets > 0x3FFF) throw std::logic_error("a word-delta line of more than 16383 packets");
    out[count_at] = static_cast<std::uint8_t>(packets);
    out[count_at + 1] = static_cast<std::uint8_t>(packets >> 8);
    ++lines;
  }
  out[0] = static_cast<std::uint8_t>(lines);
  out[1] = static_cast<std::uint8_t>(lines >> 8);
  return out;
}

}  // namespace

Bytes colour_runs_payload(const Palette* before, const Palette& after) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, end)
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    if (before && std::equal(after.begin() + static_cast<std::ptrdiff_t>(3 * i),
                             after.begin() + static_cast<std::ptrdiff_t>(3 * i + 3),
                             before->begin() + static_cast<std::ptrdiff_t>(3 * i))) {
      continue;
    }
    if (!runs.empty() && runs.back().second == i) {
      runs.back().second = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }
  if (runs.empty()) return {};
  std::vector<writer::ColorPacket> packets;
  std::size_t next = 0;
  for (auto [first, end] : runs) {
    // A count byte of 0 stands for 256 to most readers but not all.
    while (first < end) {
      const std::size_t n = end - first == PALETTE_ENTRIES ? PALETTE_ENTRIES / 2 : end - first;
      packets.push_back({static_cast<std::uint8_t>(first - next),
                         Bytes(after.begin() + static_cast<std::ptrdiff_t>(3 * first),
                               after.begin() + static_cast<std::ptrdiff_t>(3 * (first + n)))});
      first += n;
      next = first;
    }
  }
  return writer::color_payload(packets);
}

FlcEncoder::FlcEncoder(std::uint32_t width, std::uint32_t height, std::uint16_t colour_chunk)
    : width_(width), height_(height), colour_chunk_(colour_chunk) {
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    throw std::invalid_argument("an FLC picture is 1 to 65535 pixels a side");
  }
}

std::vector<Bytes> FlcEncoder::chunks_for(const FilePicture* before, const FilePicture& now,
                                          std::uint16_t& picture_chunk) const {
  std::vector<Bytes> chunks;
  if (Bytes colours = colour_runs_payload(before ? &before->palette : nullptr, now.palette);
      !colours.empty()) {
    chunks.push_back(even_chunk(colour_chunk_, colours));
  }
  const std::size_t w = width_, h = height_;
  const std::uint8_t* pixels = now.pixels.data();
  picture_chunk = 0;
  if (before && before->pixels == now.pixels) return chunks;
  if (std::all_of(now.pixels.begin(), now.pixels.end(), [](std::uint8_t v) { return v == 0; })) {
    picture_chunk = FLI_BLACK;
    chunks.push_back(writer::chunk(FLI_BLACK, {}));
    return chunks;
  }
  // The smallest of the pictures' chunks; the byte-run picture is not
  // coded when a delta is smaller than any byte-run picture could be.
  std::optional<Bytes> best;
  if (before) {
    best = word_delta_payload(before->pixels.data(), pixels, w, h);
    picture_chunk = FLC_WORD_DELTA;
  }
  const std::size_t copy_bytes = w * h + (w * h) % 2;
  if (!best || best->size() + CHUNK_HEADER_BYTES > least_byte_run_bytes(w, h)) {
    std::optional<Bytes> run = byte_run_payload(pixels, w, h);
    if (run && (!best || run->size() + run->size() % 2 < best->size())) {
      best = std::move(run);
      picture_chunk = FLI_BRUN;
    }
  }
  if (!best || best->size() + best->size() % 2 > copy_bytes) {
    best = Bytes(now.pixels.begin(), now.pixels.end());
    picture_chunk = FLI_COPY;
  }
  chunks.push_back(even_chunk(picture_chunk, *best));
  return chunks;
}

void FlcEncoder::add(const base::Picture& picture) {
  if (picture.width != width_ || picture.height != height_) {
    throw std::invalid_argument("pictures of one FLC file are of one size");
  }
  now_.pixels.resize(static_cast<std::size_t>(width_) * height_);
  for (std::uint32_t y = 0; y < height_; ++y) {
    std::copy_n(picture.row(y), width_,
                now_.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width_));
  }
  if (colour_chunk_ == FLI_COLOR) {
    now_.palette = six_bit_palette(picture.palette);
  } else {
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      now_.palette[3 * i] = static_cast<std::uint8_t>(picture.palette[i] >> 16);
      now_.palette[3 * i + 1] = static_cast<std::uint8_t>(picture.palette[i] >> 8);
      now_.palette[3 * i + 2] = static_cast<std::uint8_t>(picture.palette[i]);
    }
  }
  std::uint16_t kind = 0;
  records_.push_back(writer::frame(chunks_for(records_.empty() ? nullptr : &last_, now_, kind)));
  picture_chunks_.push_back(kind);
  std::swap(last_, now_);
  if (records_.size() == 1) first_ = last_;
}

std::size_t FlcEncoder::frames(bool ring) const {
  const bool ring_given = ring && records_.size() >= 2 && last_ == first_;
  return ring_given ? records_.size() - 1 : records_.size();
}

std::vector<Bytes> FlcEncoder::finish(bool ring) {
  if (records_.empty()) throw std::logic_error("an FLC file needs a picture");
  const bool add_ring = ring && frames(true) == records_.size();
  // The records are handed over, not copied: they may be most of memory.
  std::vector<Bytes> records = std::move(records_);
  records_.clear();
  picture_chunks_.clear();
  if (add_ring) {
    std::uint16_t kind = 0;
    records.push_back(writer::frame(chunks_for(&last_, first_, kind)));
  }
  return records;
}

}  // namespace fli::encode
