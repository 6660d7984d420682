/*
 * Serves byte ranges by absolute offset, from memory without a copy or from a C stream through one
 * reused buffer. A stream read moves only when the offset differs from the tracked position, then
 * gathers pieces until the length is met or one comes back short. That position must match the
 * stream's real one, so a read error or refused seek marks it unknown, which makes the next read
 * seek first.
 */
#include "flc/input.h"

#include <algorithm>
#include <cerrno>

namespace flc {
namespace {

constexpr std::size_t PIECE_BYTES = 1 << 20;
constexpr std::size_t SKIP_PIECE_BYTES = 1 << 16;

class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    // Compared in 64 bits before the narrowing to size_t; it also keeps the subtraction below from
    // wrapping.
    if (offset >= bytes_.size()) return {};
    const auto start = static_cast<std::size_t>(offset);
    return bytes_.subspan(start, std::min(length, bytes_.size() - start));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class StreamInput final : public SequentialInput {
 public:
  explicit StreamInput(std::FILE* stream) : SequentialInput(start_of(stream)), stream_(stream) {}
  ~StreamInput() override { std::fclose(stream_); }
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

 private:
  static std::uint64_t start_of(std::FILE* stream) {
    // A stream that cannot tell its position, such as a pipe, counts from 0.
    const off_t at = ftello(stream);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
  }

  std::size_t read_some(std::uint8_t* bytes, std::size_t count) override {
    std::size_t got = 0;
    while (got < count) {
      errno = 0;
      got += std::fread(bytes + got, 1, count - got, stream_);
      // A short count without the error flag is the end of the file, not a failure.
      if (got == count || !std::ferror(stream_)) break;
      const int reason = errno != 0 ? errno : EIO;
      if (reason != EINTR) {
        position_ = UNKNOWN;
        throw InputFailure{reason};
      }
      // The flag stays set until cleared, and would make a later short read at the file's end look
      // like an error.
      std::clearerr(stream_);
    }
    return got;
  }

  bool move_to(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0) {
      position_ = offset;
      return true;
    }
    const int reason = errno != 0 ? errno : EIO;
    // A pipe cannot seek, nor can some streams past their end: what is
    // skipped can be read and left, up to the end of the file.
    if (position_ != UNKNOWN && offset > position_) return read_through_to(offset);
    // A stream in memory (fmemopen) refuses a seek past its end, where a
    // file would read nothing: the file ends before the offset.
    if (reason == EINVAL) {
      position_ = UNKNOWN;
      return false;
    }
    position_ = UNKNOWN;
    throw InputFailure{reason};
  }

  std::FILE* stream_;
};

}  // namespace

std::span<const std::uint8_t> SequentialInput::read(std::uint64_t offset, std::size_t length) {
  // Records are read in order, so most reads need no move.
  if (offset != position_ && !move_to(offset)) return {};
  std::size_t got = 0;
  while (got < length) {
    // With 3.5 MiB left and 200 MiB asked for, the fourth piece comes back half full and the
    // buffer stops at 4 MiB.
    const std::size_t piece = std::min(length - got, PIECE_BYTES);
    if (buffer_.size() < got + piece) buffer_.resize(got + piece);
    const std::size_t read = read_some(buffer_.data() + got, piece);
    got += read;
    if (read < piece) break;
  }
  position_ += got;
  return {buffer_.data(), got};
}

bool SequentialInput::read_through_to(std::uint64_t offset) {
  while (position_ < offset) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset - position_, SKIP_PIECE_BYTES));
    if (buffer_.size() < piece) buffer_.resize(piece);
    const std::size_t read = read_some(buffer_.data(), piece);
    // Counted piece by piece, so that stopping at the input's end still leaves the true position.
    position_ += read;
    if (read < piece) return false;
  }
  return true;
}

std::unique_ptr<Input> memory_input(std::span<const std::uint8_t> bytes) {
  return std::make_unique<MemoryInput>(bytes);
}

std::unique_ptr<Input> stream_input(std::FILE* stream) { return std::make_unique<StreamInput>(stream); }

}  // namespace flc
