#include "viewer/schedule.h"

#include <algorithm>

namespace viewer {
namespace {

constexpr int MAX_SPEED_SHIFT = 8;

}  // namespace

Schedule::Schedule(std::int64_t units_per_second)
    : units_per_second_(std::max<std::int64_t>(units_per_second, 1)) {}

void Schedule::restart(base::SteadyNanoseconds now) {
  origin_ = now;
  elapsed_units_ = 0;
}

base::SteadyNanoseconds Schedule::next_due(std::int64_t delay_units) {
  elapsed_units_ += std::max<std::int64_t>(delay_units, 0);
  return origin_ + elapsed_ns();
}

void Schedule::shown_at(base::SteadyNanoseconds now) {
  if (now - (origin_ + elapsed_ns()) > LONGEST_LAG_NS) restart(now);
}

void Schedule::faster(base::SteadyNanoseconds now) {
  speed_shift_ = std::min(speed_shift_ + 1, MAX_SPEED_SHIFT);
  restart(now);
}

void Schedule::slower(base::SteadyNanoseconds now) {
  speed_shift_ = std::max(speed_shift_ - 1, -MAX_SPEED_SHIFT);
  restart(now);
}

double Schedule::frames_per_second(std::int64_t delay_units) const {
  if (delay_units <= 0) return 0;
  const double fps = static_cast<double>(units_per_second_) / static_cast<double>(delay_units);
  return speed_shift_ >= 0 ? fps * static_cast<double>(1 << speed_shift_)
                           : fps / static_cast<double>(1 << -speed_shift_);
}

// The whole seconds and the rest apart, so that the product stays in 64 bits
// for any sum of delays a file can hold.
base::SteadyNanoseconds Schedule::elapsed_ns() const {
  // Faster divides each unit, slower multiplies the units: rounded once.
  const std::int64_t units = speed_shift_ < 0 ? elapsed_units_ << -speed_shift_ : elapsed_units_;
  const std::int64_t per_second = speed_shift_ > 0 ? units_per_second_ << speed_shift_ : units_per_second_;
  const std::int64_t whole = units / per_second;
  const std::int64_t rest = units % per_second;
  return whole * base::NANOSECONDS_PER_SECOND + rest * base::NANOSECONDS_PER_SECOND / per_second;
}

}  // namespace viewer
