// Frames an export holds until it writes its file, packed as they are read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace exporter {

// `bytes` deflated at zlib's fastest level: frames of animations shrink a
// great deal even so, and each is packed as it is read. unpack() gives them
// back into `out`, which they fill exactly.
base::Result<std::vector<std::uint8_t>> pack(std::span<const std::uint8_t> bytes);
base::Status unpack(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

}  // namespace exporter
