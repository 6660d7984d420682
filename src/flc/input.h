// Where the FLC decoder's bytes come from: memory, or a file read a record
// at a time.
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

// Bytes that outlive the input.
std::unique_ptr<Input> memory_input(std::span<const std::uint8_t> bytes);

// A stream open for reading, closed with the input. Its bytes are read into
// a buffer that grows as they arrive: a size field claiming more than the
// file holds costs no memory. Where a stream cannot seek forward (a pipe),
// it is read through to the later offset; going back must seek.
std::unique_ptr<Input> stream_input(std::FILE* stream);

}  // namespace flc
