// The FLC decoder's one way to read bytes: a reader over a span of the file
// that checks every bound in take(), its one place for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fli/records.h"

namespace flc {

// Thrown by a read that passes what its reader may read: the end of its
// chunk or record (a fault of the file's sizes), or, inside those, the end of
// the file (a file cut short).
struct ReadPast {
  bool end_of_file;
};

class Reader {
 public:
  // A reader of `limit` bytes, of which the first `present` (at most limit)
  // are at `data`; the file ends after them.
  Reader(const std::uint8_t* data, std::size_t limit, std::size_t present)
      : data_(data), limit_(limit), present_(std::min(present, limit)) {}

  // The next `n` bytes in place, with the position moved past them.
  const std::uint8_t* take(std::size_t n) {
    // Bytes present are within the limit, so one comparison passes the
    // reads that can be made; the position never passes the limit, and n is
    // far below the sum's overflow.
    if (position_ + n > present_) [[unlikely]] {
      throw ReadPast{n <= limit_ - position_};
    }
    const std::uint8_t* bytes = data_ + position_;
    position_ += n;
    return bytes;
  }

  std::uint8_t u8() { return *take(1); }
  std::uint16_t u16() { return fli::read_u16(take(2)); }
  std::uint32_t u32() { return fli::read_u32(take(4)); }

  // A reader of the next `n` bytes, with the position moved past them
  // whether or not the file holds them: FLC readers trust a chunk's size.
  Reader sub(std::size_t n) {
    if (n > limit_ - position_) throw ReadPast{false};
    const std::size_t start = std::min(position_, present_);
    const std::size_t there = present_ - start;
    position_ += n;
    return Reader(data_ + start, n, std::min(there, n));
  }

  // For a decoder's loop that reads a packet in place when it is sure to be
  // present: the bytes present from the position on, where they are, and a
  // step over `n` of them (at most present()).
  std::size_t present() const { return position_ < present_ ? present_ - position_ : 0; }
  const std::uint8_t* here() const { return data_ + position_; }
  void step(std::size_t n) { position_ += n; }

  std::size_t position() const { return position_; }
  // Bytes that may still be read, present in the file or not.
  std::size_t remaining() const { return limit_ - position_; }

 private:
  const std::uint8_t* data_;
  std::size_t limit_;
  std::size_t present_;
  std::size_t position_ = 0;
};

}  // namespace flc
