#include "libflic/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace libflic {
namespace {

class CallbackInput final : public flc::Input {
 public:
  CallbackInput(const flic_io& io, void* user) : io_(io), user_(user) {}

  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset != position_ && !move_to(offset)) return {};
    // The buffer grows as bytes arrive, so that a size field claiming more
    // than the stream holds costs no memory.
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
  static constexpr std::uint64_t UNKNOWN = UINT64_MAX;

  // Up to `count` bytes: fewer only where the stream ends.
  std::size_t read_some(std::uint8_t* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      const std::ptrdiff_t read = io_.read ? io_.read(user_, bytes + got, count - got) : -1;
      if (read == 0) break;
      if (read < 0 || static_cast<std::size_t>(read) > count - got) {
        position_ = UNKNOWN;
        throw flc::InputFailure{EIO};
      }
      got += static_cast<std::size_t>(read);
    }
    return got;
  }

  // Moves to `offset`; false when the stream ends before it.
  bool move_to(std::uint64_t offset) {
    if (io_.seek) {
      if (io_.seek(user_, offset) != 0) {
        position_ = UNKNOWN;
        throw flc::InputFailure{EIO};
      }
      position_ = offset;
      return true;
    }
    if (position_ == UNKNOWN || offset < position_) throw flc::InputFailure{ESPIPE};
    std::uint8_t skipped[4096];
    while (position_ < offset) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(offset - position_, sizeof skipped));
      const std::size_t read = read_some(skipped, piece);
      position_ += read;
      if (read < piece) return false;
    }
    return true;
  }

  flic_io io_;
  void* user_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<flc::Input> callback_input(const flic_io& io, void* user) {
  return std::make_unique<CallbackInput>(io, user);
}

HeaderKept::HeaderKept(std::unique_ptr<flc::Input> input, std::size_t bytes) : input_(std::move(input)) {
  const std::span<const std::uint8_t> first = input_->read(0, bytes);
  kept_.assign(first.begin(), first.end());
  ended_ = kept_.size() < bytes;
}

std::span<const std::uint8_t> HeaderKept::read(std::uint64_t offset, std::size_t length) {
  const std::span<const std::uint8_t> kept(kept_);
  if (offset <= kept.size() && length <= kept.size() - offset) {
    return kept.subspan(static_cast<std::size_t>(offset), length);
  }
  // The stream ended inside the copy: there is no more to ask it for.
  if (ended_)
    return offset < kept.size() ? kept.subspan(static_cast<std::size_t>(offset)) : kept.subspan(0, 0);
  return input_->read(offset, length);
}

}  // namespace libflic
