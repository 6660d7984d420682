#include "flc/input.h"

#include <algorithm>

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
    if (offset != position_) {
      if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
          fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        position_ = UINT64_MAX;  // unknown: the next read seeks again
        return {};
      }
      position_ = offset;
    }
    std::size_t got = 0;
    while (got < length) {
      const std::size_t piece = std::min(length - got, PIECE_BYTES);
      if (buffer_.size() < got + piece) buffer_.resize(got + piece);
      const std::size_t read = std::fread(buffer_.data() + got, 1, piece, stream_);
      got += read;
      if (read < piece) break;
    }
    position_ += got;
    return {buffer_.data(), got};
  }

 private:
  static constexpr std::size_t PIECE_BYTES = 1 << 20;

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
