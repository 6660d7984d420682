/*
 * Reads and sleeps on the one monotonic clock, so a deadline can be a reading plus a delay.
 */
#include "base/clock.h"

#include <time.h>

#include <cerrno>

namespace base {

SteadyNanoseconds steady_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<SteadyNanoseconds>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
}

void sleep_until_ns(SteadyNanoseconds deadline_ns) {
  const timespec deadline{static_cast<time_t>(deadline_ns / NANOSECONDS_PER_SECOND),
                          static_cast<long>(deadline_ns % NANOSECONDS_PER_SECOND)};
  // The deadline is absolute, so sleeping again after a signal adds no drift.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace base
