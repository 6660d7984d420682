/*
 * Adapts a caller's C callbacks to the decoder's input interface, and wraps an input so its
 * opening bytes come from memory. Callback failures leave as exceptions carrying an errno value.
 * Reads the copy cannot answer go to the wrapped input, unless construction already met its end.
 */
#include "libflic/inputs.h"

#include <cerrno>

namespace libflic {
namespace {

class CallbackInput final : public flc::SequentialInput {
 public:
  CallbackInput(const flic_io& io, void* user) : SequentialInput(0), io_(io), user_(user) {}

 private:
  std::size_t read_some(std::uint8_t* bytes, std::size_t count) override {
    std::size_t got = 0;
    while (got < count) {
      const std::ptrdiff_t read = io_.read ? io_.read(user_, bytes + got, count - got) : -1;
      if (read == 0) break;
      // A count above the space left is refused too, so `got` never passes `count`.
      if (read < 0 || static_cast<std::size_t>(read) > count - got) {
        // Once the position is unknown, a stream without seek refuses every later move; a
        // successful seek sets it again.
        position_ = UNKNOWN;
        throw flc::InputFailure{EIO};
      }
      got += static_cast<std::size_t>(read);
    }
    return got;
  }

  bool move_to(std::uint64_t offset) override {
    if (io_.seek) {
      if (io_.seek(user_, offset) != 0) {
        position_ = UNKNOWN;
        throw flc::InputFailure{EIO};
      }
      position_ = offset;
      return true;
    }
    if (position_ == UNKNOWN || offset < position_) throw flc::InputFailure{ESPIPE};
    return read_through_to(offset);
  }

  flic_io io_;
  void* user_;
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
  // Subtracting after the offset check avoids overflow: with 128 bytes kept, offset 120 leaves 8,
  // so length 10 is not answered here.
  if (offset <= kept.size() && length <= kept.size() - offset) {
    return kept.subspan(static_cast<std::size_t>(offset), length);
  }
  // The stream ended inside the copy: there is no more to ask it for.
  if (ended_)
    return offset < kept.size() ? kept.subspan(static_cast<std::size_t>(offset)) : kept.subspan(0, 0);
  return input_->read(offset, length);
}

}  // namespace libflic
