// The one clock the toolkit waits by: the steady clock, which no change of
// the wall time moves, counted in nanoseconds.
#pragma once

#include <cstdint>

namespace base {

using SteadyNanoseconds = std::int64_t;

// Now on CLOCK_MONOTONIC.
SteadyNanoseconds steady_now_ns();

// Sleeps until `deadline_ns` on the same clock, through any signal that
// interrupts the sleep; returns at once when it has passed.
void sleep_until_ns(SteadyNanoseconds deadline_ns);

constexpr SteadyNanoseconds NANOSECONDS_PER_MILLISECOND = 1'000'000;
constexpr SteadyNanoseconds NANOSECONDS_PER_SECOND = 1'000'000'000;

// A duration as a whole number of `units` of 1 / `units_per_second` s, kept
// exact: a file's delays count in units of their own (pictures/pictures.h).
struct FrameDelay {
  std::int64_t units = 0;
  std::int64_t units_per_second = 1000;
};

}  // namespace base
