// The inputs the C interface reads through, besides the FLC decoder's own:
// a caller's read and seek callbacks, and the file header kept, so that the
// variant can be told before a decoder reads the header again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "flc/input.h"
#include "flic.h"

namespace libflic {

// Reads through `io`'s callbacks; a stream without seek is read through to a
// later offset, and going back fails as a pipe's would (ESPIPE). A callback
// that fails is an input failure (EIO).
std::unique_ptr<flc::Input> callback_input(const flic_io& io, void* user);

// `input` with its first `bytes` bytes read once and kept: reads within
// them are answered from the copy, so that a stream that cannot go back can
// still be asked for its header twice. Throws flc::InputFailure.
class HeaderKept final : public flc::Input {
 public:
  HeaderKept(std::unique_ptr<flc::Input> input, std::size_t bytes);
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override;
  const std::vector<std::uint8_t>& kept() const { return kept_; }

 private:
  std::unique_ptr<flc::Input> input_;
  std::vector<std::uint8_t> kept_;
  bool ended_ = false;
};

}  // namespace libflic
