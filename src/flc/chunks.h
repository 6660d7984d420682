// The FLC chunk decoders: each reads its chunk through `in` and writes the
// picture through `canvas` or colours into `palette`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "flc/canvas.h"
#include "flc/reader.h"

namespace flc {

using Palette = std::array<std::uint32_t, 256>;

// A fault a decoder finds in its chunk's data; the caller says which frame.
struct DataFault {
  std::string message;
};

// Decodes a chunk of `type`; returns false, reading nothing, for a type that
// is skipped by its size (a thumbnail, or a type not known).
bool decode_chunk(std::uint16_t type, Reader& in, Canvas& canvas, Palette& palette);

}  // namespace flc
