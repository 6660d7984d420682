#include "base/clock.h"

#include <time.h>

namespace base {

SteadyNanoseconds steady_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<SteadyNanoseconds>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
}

}  // namespace base
