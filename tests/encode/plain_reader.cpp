/*
 * Walks a FLI or FLC file from its 128-byte header through its records and their chunks, and keeps
 * the picture and palette as they stand after each frame record. read_plainly checks each size
 * before it cuts out a payload, then hands the payload to the decoder for that chunk type. The
 * decoders share one Screen, so a chunk changes only what it writes and the rest carries over from
 * earlier records. A decoder returns an empty string on success; other text ends the reading,
 * while a doubt is only noted and the reading goes on.
 */
#include "plain_reader.h"

#include <algorithm>
#include <cstddef>

namespace fixture {
namespace {

// A bounded reading of one chunk's payload.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // at_ never passes size_, so the subtraction cannot wrap, whereas at_ + count could for a huge
  // count.
  bool has(std::size_t count) const { return count <= size_ - at_; }
  // Past the end this gives 0, leaves at_ where it is and sets short_ for good, so a decoder can
  // read a whole packet or line and ask ran_short() once afterwards.
  std::uint8_t u8() { return has(1) ? data_[at_++] : (short_ = true, 0); }
  std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; bytes 34 12 must give 0x1234.
    const std::uint8_t low = u8();
    return static_cast<std::uint16_t>(low | u8() << 8);
  }
  bool ran_short() const { return short_; }
  std::size_t read() const { return at_; }
  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// Little-endian, with no bounds check: the caller must know that four bytes remain. The top byte
// is shifted apart from the others and cast, so that a value of 0x80 or more does not spread its
// sign.
std::uint32_t u32_at(const std::vector<std::uint8_t>& file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16) |
         static_cast<std::uint32_t>(file[at + 3]) << 24;
}

std::uint16_t u16_at(const std::vector<std::uint8_t>& file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

struct Screen {
  std::uint32_t width, height;
  bool flc;
  Shown now;
  // Refers to the vector inside the PlainReading being filled, so that reading must outlive the
  // Screen.
  std::vector<std::string>& doubtful;
  std::string where;  // the record and chunk read now

  // Puts `value` at (x, y); false when that is off the picture.
  bool put(std::size_t x, std::size_t y, std::uint8_t value) {
    // x needs its own check: at width 320, x = 320 on row 0 would otherwise land on the first
    // pixel of row 1.
    if (x >= width || y >= height) return false;
    now.picture[y * width + x] = value;
    return true;
  }
  void doubt(const std::string& what) { doubtful.push_back(where + ": " + what); }
};

std::string colour_chunk(Bytes& in, Screen& s) {
  const std::uint16_t packets = in.u16();
  std::size_t entry = 0;
  for (std::uint16_t p = 0; p < packets; ++p) {
    // The skip counts from the entry after the last packet: skip 2 with 3 colours fills entries 2
    // to 4, and a following skip of 1 starts at 6.
    entry += in.u8();
    const std::uint8_t count = in.u8();
    // Most readers take a count of 0 as 256 colours; some as none.
    if (count == 0 && s.flc) s.doubt("a colour packet of count 0");
    const std::size_t n = count == 0 ? 256 : count;
    for (std::size_t i = 0; i < n; ++i, ++entry) {
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint8_t v = in.u8();
        // Colours past entry 255 are dropped, but their bytes are still read so that the next
        // packet starts in the right place.
        if (entry < 256) s.now.dac[entry * 3 + c] = v;
      }
    }
    if (in.ran_short()) return "a colour chunk ends early";
  }
  return "";
}

std::string line_chunk(Bytes& in, Screen& s) {
  std::size_t y = in.u16();
  const std::uint16_t lines = in.u16();
  for (std::uint16_t l = 0; l < lines; ++l, ++y) {
    const std::uint8_t packets = in.u8();
    std::size_t x = 0;
    for (std::uint8_t p = 0; p < packets; ++p) {
      x += in.u8();
      const std::int8_t size = in.s8();
      if (size == 0) s.doubt("line " + std::to_string(y) + " has a packet of size 0");
      // A positive size copies that many bytes and a negative one repeats a single byte, the
      // reverse of the signs in byte_run_chunk.
      if (size >= 0) {
        for (int i = 0; i < size; ++i)
          if (!s.put(x++, y, in.u8())) return "a line passes the picture at line " + std::to_string(y);
      } else {
        const std::uint8_t value = in.u8();
        for (int i = 0; i < -size; ++i)
          if (!s.put(x++, y, value)) return "a line passes the picture at line " + std::to_string(y);
      }
    }
    if (in.ran_short()) return "a line-compressed chunk ends early";
  }
  return "";
}

std::string byte_run_chunk(Bytes& in, Screen& s) {
  for (std::size_t y = 0; y < s.height; ++y) {
    const std::uint8_t count = in.u8();
    std::size_t packets = 0;
    // The row ends when x reaches the width. An exhausted payload reads as size 0, which moves x
    // nowhere, so the ran_short() check inside is what ends the loop then.
    for (std::size_t x = 0; x < s.width; ++packets) {
      const std::int8_t size = in.s8();
      if (size == 0) s.doubt("row " + std::to_string(y) + " has a packet of size 0");
      if (size > 0) {
        const std::uint8_t value = in.u8();
        for (int i = 0; i < size; ++i)
          if (!s.put(x++, y, value)) return "a row passes the width at row " + std::to_string(y);
      } else {
        for (int i = 0; i < -size; ++i)
          if (!s.put(x++, y, in.u8())) return "a row passes the width at row " + std::to_string(y);
      }
      if (in.ran_short()) return "a byte-run chunk ends early";
    }
    if (packets != count) {
      s.doubt("row " + std::to_string(y) + " counts " + std::to_string(count) + " packets and holds " +
              std::to_string(packets));
    }
  }
  return "";
}

std::string word_chunk(Bytes& in, Screen& s) {
  const std::uint16_t lines = in.u16();
  std::size_t y = 0;
  // l advances only when a line's packets are done; skip words and last-pixel words do not count
  // as lines.
  for (std::uint16_t l = 0; l < lines;) {
    const std::uint16_t word = in.u16();
    // Checked before the word is used, since a missing word reads as 0 and would pass for a line
    // with no packets.
    if (in.ran_short()) return "a word delta ends early";
    if ((word & 0xC000) == 0xC000) {
      // The word is a negative 16-bit number of lines to move down: 0xFFFD gives 0x10000 - 0xFFFD
      // = 3.
      y += 0x10000u - word;
      continue;
    }
    if ((word & 0xC000) == 0x4000) return "a word delta holds a word of no meaning";
    if ((word & 0xC000) == 0x8000) {
      // The low byte is the colour of the line's last pixel: 0x8042 stores 0x42. y stays, as the
      // packets of the same line are still to come.
      if (!s.put(s.width - 1, y, static_cast<std::uint8_t>(word))) return "a word delta passes the picture";
      continue;
    }
    std::size_t x = 0;
    for (std::uint16_t p = 0; p < word; ++p) {
      x += in.u8();
      const std::int8_t count = in.s8();
      if (count == 0) s.doubt("line " + std::to_string(y) + " has a packet of size 0");
      if (count > 0) {
        // The count is in pairs of pixels, so 3 copies 6 bytes.
        for (int i = 0; i < 2 * count; ++i)
          if (!s.put(x++, y, in.u8())) return "a word delta passes the picture";
      } else {
        const std::uint8_t a = in.u8(), b = in.u8();
        for (int i = 0; i < -count; ++i)
          if (!s.put(x++, y, a) || !s.put(x++, y, b)) return "a word delta passes the picture";
      }
      if (in.ran_short()) return "a word delta ends early";
    }
    ++y;
    ++l;
  }
  return "";
}

}  // namespace

PlainReading read_plainly(const std::vector<std::uint8_t>& file) {
  PlainReading reading;
  if (file.size() < 128) {
    reading.failure = "no header";
    return reading;
  }
  const std::uint16_t magic = u16_at(file, 4);
  const bool flc = magic == 0xAF12;
  if (magic != 0xAF11 && !flc) {
    reading.failure = "not an FLI or FLC file";
    return reading;
  }
  reading.width = u16_at(file, 8);
  reading.height = u16_at(file, 10);
  // An FLI is always read as 320 x 200, whatever its header fields say; this must come before the
  // picture is allocated.
  if (!flc) reading.width = 320, reading.height = 200;
  const std::uint16_t frames = u16_at(file, 6);
  Screen screen{reading.width, reading.height, flc, {}, reading.doubtful, {}};
  screen.now.picture.assign(static_cast<std::size_t>(reading.width) * reading.height, 0);
  screen.now.dac.assign(768, 0);
  std::size_t at = 128;
  // Every record the file holds: the frames and the ring record.
  for (std::uint32_t record = 0; record <= frames && at < file.size();) {
    if (at + 16 > file.size()) {
      reading.failure = "record " + std::to_string(record) + " is cut off";
      return reading;
    }
    const std::uint32_t size = u32_at(file, at);
    const std::uint16_t type = u16_at(file, at + 4);
    const std::uint16_t chunks = u16_at(file, at + 6);
    // The lower bound also makes at move forward on each pass, skipped records included.
    if (size < 16 || size > file.size() - at) {
      reading.failure = "record " + std::to_string(record) + " has a bad size";
      return reading;
    }
    if (type != 0xF1FA) {
      // record is not advanced, so skipped records use up none of the frames + 1 and do not shift
      // the numbers in messages.
      at += size;  // a record readers skip
      continue;
    }
    std::size_t chunk_at = at + 16;
    for (std::uint16_t c = 0; c < chunks; ++c) {
      if (chunk_at + 6 > at + size) {
        reading.failure = "record " + std::to_string(record) + " ends before its chunks do";
        return reading;
      }
      const std::uint32_t chunk_size = u32_at(file, chunk_at);
      const std::uint16_t chunk_type = u16_at(file, chunk_at + 4);
      // At least 6 keeps chunk_size - 6 from wrapping below; the upper bound keeps the payload
      // inside its record.
      if (chunk_size < 6 || chunk_size > at + size - chunk_at) {
        reading.failure = "record " + std::to_string(record) + " has a chunk of a bad size";
        return reading;
      }
      Bytes payload(file.data() + chunk_at + 6, chunk_size - 6);
      screen.where = "record " + std::to_string(record) + ", chunk " + std::to_string(c);
      std::string failure;
      switch (chunk_type) {
        case 4:
        case 11:
          failure = colour_chunk(payload, screen);
          break;
        case 7:
          failure = word_chunk(payload, screen);
          break;
        case 12:
          failure = line_chunk(payload, screen);
          break;
        case 13:
          std::fill(screen.now.picture.begin(), screen.now.picture.end(), 0);
          break;
        case 15:
          failure = byte_run_chunk(payload, screen);
          break;
        case 16:
          if (!payload.has(screen.now.picture.size())) failure = "a copy chunk ends early";
          std::copy_n(file.data() + chunk_at + 6,
                      std::min<std::size_t>(chunk_size - 6, screen.now.picture.size()),
                      screen.now.picture.begin());
          // Moves only the cursor, so that the check for left-over bytes below sees the copied
          // pixels as read.
          for (std::size_t i = 0; i < screen.now.picture.size(); ++i) payload.u8();
          break;
        default:
          for (std::size_t i = 0; i < payload.size(); ++i) payload.u8();
          break;  // readers skip chunks they do not know
      }
      // A chunk is of even length, and its size counts its packets and at
      // most one pad byte (0) that makes it even: a reader that goes by the
      // packets and one that goes by the size then meet at the next chunk.
      if (chunk_size % 2 != 0) screen.doubt("a chunk of odd length " + std::to_string(chunk_size));
      const std::size_t left = payload.size() - std::min(payload.read(), payload.size());
      // Packets ending after 11 bytes of a 12-byte chunk leave one pad byte, which passes if it is
      // 0; packets ending after 12 of 13 leave a byte that is no pad.
      const bool pad = left == 1 && (6 + payload.read()) % 2 == 1 && payload.data()[payload.read()] == 0;
      if (failure.empty() && left > 0 && !pad) {
        screen.doubt("a chunk of " + std::to_string(chunk_size) + " bytes whose packets end after " +
                     std::to_string(6 + payload.read()));
      }
      if (!failure.empty()) {
        reading.failure = screen.where + ": " + failure;
        return reading;
      }
      chunk_at += chunk_size;
    }
    if (chunk_at != at + size) {
      screen.where = "record " + std::to_string(record);
      screen.doubt("a record of " + std::to_string(size) + " bytes whose chunks end after " +
                   std::to_string(chunk_at - at));
    }
    // Stores a copy, so later records do not alter it; a frame record with no chunks repeats the
    // picture before it. A failure returns earlier, so a half-decoded frame is not added.
    reading.shown.push_back(screen.now);
    at += size;
    ++record;
  }
  return reading;
}

}  // namespace fixture
