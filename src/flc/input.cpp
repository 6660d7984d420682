#include "flc/input.h"

#include <algorithm>
#include <cerrno>

namespace flc {
namespace {

class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset >= bytes_.size()) return {};
    const auto start = static_cast<std::size_t>(offset);
    return bytes_.subspan(start, std::min(length, bytes_.size() - start));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class StreamInput final : public Input {
 public:
  explicit StreamInput(std::FILE* stream) : stream_(stream) {
    const off_t at = ftello(stream);
    position_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
  }
  ~StreamInput() override { std::fclose(stream_); }
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    // Records are read in file order, so most reads need no seek.
    if (offset != position_ && !move_to(offset)) return {};
    std::size_t got = 0;
    while (got < length) {
      const std::size_t piece = std::min(length - got, PIECE_BYTES);
      if (buffer_.size() < got + piece) buffer_.resize(got + piece);
      const std::size_t read = read_some(buffer_.data() + got, piece);
      got += read;
      if (read < piece) break;
    }
    position_ += got;
    return {buffer_.data(), got};
  }

 private:
  static constexpr std::size_t PIECE_BYTES = 1 << 20;
  static constexpr std::size_t SKIP_PIECE_BYTES = 1 << 16;
  static constexpr std::uint64_t UNKNOWN = UINT64_MAX;

  // Up to `count` bytes into `bytes`: fewer only where the file ends.
  std::size_t read_some(std::uint8_t* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      errno = 0;
      got += std::fread(bytes + got, 1, count - got, stream_);
      if (got == count || !std::ferror(stream_)) break;
      const int reason = errno != 0 ? errno : EIO;
      if (reason != EINTR) {
        position_ = UNKNOWN;
        throw InputFailure{reason};
      }
      std::clearerr(stream_);
    }
    return got;
  }

  // Moves to `offset`; false when the file ends before it.
  bool move_to(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0) {
      position_ = offset;
      return true;
    }
    const int reason = errno != 0 ? errno : EIO;
    // A pipe cannot seek, but what it skips can be read and left.
    if (reason == ESPIPE && position_ != UNKNOWN && offset > position_) {
      while (position_ < offset) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(offset - position_, SKIP_PIECE_BYTES));
        if (buffer_.size() < piece) buffer_.resize(piece);
        const std::size_t read = read_some(buffer_.data(), piece);
        position_ += read;
        if (read < piece) return false;
      }
      return true;
    }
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
  std::uint64_t position_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<Input> memory_input(std::span<const std::uint8_t> bytes) {
  return std::make_unique<MemoryInput>(bytes);
}

std::unique_ptr<Input> stream_input(std::FILE* stream) { return std::make_unique<StreamInput>(stream); }

}  // namespace flc
