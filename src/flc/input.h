// Where the FLC decoder's bytes come from: memory, or a file read a record
// at a time; and what every input read in order shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace flc {

// Thrown by Input::read when the stream fails (a read error, or a seek it
// cannot make): the input is unreadable there, which is neither the end of
// the file nor a fault of its bytes.
struct InputFailure {
  int error_number;  // errno's value
};

class Input {
 public:
  virtual ~Input() = default;
  // Up to `length` bytes from `offset`: fewer where the file ends, none past
  // it. Valid until the next call. Throws InputFailure.
  virtual std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) = 0;
};

// An input whose bytes arrive in order, a piece at a time, into a buffer of
// its own that grows as they arrive: a size field claiming more than the
// input holds costs no memory. A read that starts elsewhere first moves
// there, as the kind of input can.
class SequentialInput : public Input {
 public:
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) final;

 protected:
  // Where the input is not known, after a failure.
  static constexpr std::uint64_t UNKNOWN = UINT64_MAX;

  explicit SequentialInput(std::uint64_t position) : position_(position) {}

  // Up to `count` bytes into `bytes`: fewer only where the input ends.
  // Throws InputFailure (and leaves the position unknown).
  virtual std::size_t read_some(std::uint8_t* bytes, std::size_t count) = 0;
  // Moves to `offset`; false when the input ends before it. Throws
  // InputFailure.
  virtual bool move_to(std::uint64_t offset) = 0;
  // Moves forward to `offset` (past the position) by reading what lies
  // between and leaving it; false when the input ends before it.
  bool read_through_to(std::uint64_t offset);

  std::uint64_t position_;

 private:
  std::vector<std::uint8_t> buffer_;
};

// Bytes that outlive the input.
std::unique_ptr<Input> memory_input(std::span<const std::uint8_t> bytes);

// A stream open for reading, closed with the input. Its bytes are read into
// a buffer that grows as they arrive: a size field claiming more than the
// file holds costs no memory. Where a stream cannot seek forward (a pipe),
// it is read through to the later offset; going back must seek.
std::unique_ptr<Input> stream_input(std::FILE* stream);

}  // namespace flc
