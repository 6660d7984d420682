// Where a writer of a format hands its bytes, in order: memory, a file
// (base::OutputFile), a stream. The writers name and rename nothing; that is
// the sink's concern.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"

namespace formats {

// Takes the next bytes; a failure ends the writing with the sink's error.
using ByteSink = std::function<base::Status(std::span<const std::uint8_t> bytes)>;

}  // namespace formats
