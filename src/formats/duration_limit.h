// How long a container can show one frame and a whole animation, and the
// line that refuses a duration it cannot hold. Each writer states its own
// limit beside it; the exports check the first frame before anything is
// encoded, and the writers every frame before they encode it.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace formats {

struct DurationLimit {
  const char* container = "";  // as users name it
  std::int64_t frame_ms = 0;   // the longest frame; 0 when any fits
  std::int64_t end_ms = 0;     // the latest end of the last frame; 0 when any fits
};

// Whether a frame of `frame_ms` that ends `end_ms` into the animation fits
// `limit`; else an error that names the limit.
inline base::Status check_duration(const DurationLimit& limit, std::int64_t frame_ms, std::int64_t end_ms) {
  const std::string container = limit.container;
  if (limit.frame_ms > 0 && frame_ms > limit.frame_ms) {
    return base::fail("a frame of " + std::to_string(frame_ms) + " ms is longer than " + container +
                      " holds (" + std::to_string(limit.frame_ms) + " ms at most)");
  }
  if (limit.end_ms > 0 && end_ms > limit.end_ms) {
    return base::fail("the animation lasts longer than " + container + " holds (" +
                      std::to_string(limit.end_ms) + " ms at most)");
  }
  return {};
}

// `units` of 1 / `units_per_second` s in whole milliseconds, rounded up, for
// the formats that count time in another unit: a duration is within a
// limit of whole milliseconds exactly when this is.
constexpr std::int64_t ms_rounded_up(std::int64_t units, std::int64_t units_per_second) {
  if (units <= 0 || units_per_second <= 0) return 0;
  return (units * 1000 + units_per_second - 1) / units_per_second;
}

}  // namespace formats
