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

// Word deltas' runs as masked vector stores where this build has them
// (FLI_WIDE_RUNS) and the processor runs them (AVX-512BW, AVX-512VL and BMI2), the
// default there; else, or when turned off, the scalar twin. Both paint alike.
bool wide_word_runs_supported();
void use_wide_word_runs(bool wide);

// Decodes a chunk of `type`; returns false, reading nothing, for a type that
// is skipped by its size (a thumbnail, or a type not known).
bool decode_chunk(std::uint16_t type, Reader& in, Canvas& canvas, Palette& palette);

}  // namespace flc
