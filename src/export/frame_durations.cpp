#include "export/frame_durations.h"

#include <numeric>

namespace exporter {

std::int64_t FrameDurations::next_ms(const pictures::FrameDelay& delay) {
  std::int64_t units = delay.units;
  std::int64_t per_second = delay.units_per_second;
  if (units <= 0 || per_second <= 0) {
    units = 1;
    per_second = ZERO_DELAY_PER_SECOND;
  }
  // Both sums in the least common unit, so that none is rounded.
  const std::int64_t common = std::lcm(units_per_second_, per_second);
  total_units_ = total_units_ * (common / units_per_second_) + units * (common / per_second);
  units_per_second_ = common;

  // Whole seconds apart from the remainder, so that nothing overflows.
  const std::int64_t seconds = total_units_ / units_per_second_;
  const std::int64_t rest = total_units_ % units_per_second_;
  const std::int64_t end_ms =
      seconds * 1000 + (2 * rest * 1000 + units_per_second_) / (2 * units_per_second_);
  const std::int64_t duration_ms = end_ms - total_ms_;
  total_ms_ = end_ms;
  return duration_ms;
}

}  // namespace exporter
