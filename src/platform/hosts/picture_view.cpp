/*
 * Reads a clock that setting the system's time of day does not move.
 */
#include "platform/hosts/picture_view.h"

#include <time.h>

namespace platform {

SteadyNanoseconds steady_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<SteadyNanoseconds>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace platform
