// Frame durations in whole milliseconds, for the formats that count time so
// (WebP, video timestamps, sprite-sheet descriptions).
#pragma once

#include <cstdint>

#include "pictures/pictures.h"

namespace exporter {

// A delay of 0 shows its picture for one refresh, 1/60 s, as `play` does.
constexpr std::int64_t ZERO_DELAY_PER_SECOND = 60;

// Each frame's duration is the rounded time at the end of the frame less the
// rounded time at the end of the frame before, so that the rounding is carried
// forward: the sum of the first n durations is the sum of the first n delays
// rounded to the nearest millisecond (halves up), and never drifts.
class FrameDurations {
 public:
  // The next frame's duration in milliseconds. Delays may change their unit
  // from one frame to the next; the exact sum is kept all the same.
  std::int64_t next_ms(const pictures::FrameDelay& delay);

  // The sum of the durations given so far.
  std::int64_t total_ms() const { return total_ms_; }

 private:
  // The exact time so far: total_units_ / units_per_second_ seconds.
  std::int64_t total_units_ = 0;
  std::int64_t units_per_second_ = 1;
  std::int64_t total_ms_ = 0;
};

}  // namespace exporter
