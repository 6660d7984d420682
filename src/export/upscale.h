// The one upscaler of every writer that scales (gif, webp, sheet): each pixel
// as scale x scale pixels of its index.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture.h"

namespace exporter {

class Upscaler {
 public:
  // `picture` at `scale` (at least 1): the picture itself at 1, else one
  // held here, valid until the next call.
  base::Picture scale(const base::Picture& picture, std::uint32_t scale);

 private:
  std::vector<std::uint8_t> indices_;
};

}  // namespace exporter
