// When each frame of `flitool play` is due. Frame n is due at the schedule's
// origin plus the sum of the delays of the frames shown since then, worked out
// afresh from that sum each time, so that rounding never accumulates and a
// long file does not drift. A frame a little late does not move the origin:
// the frames after it catch up. One more than half a second late (the program
// was stopped and continued, the machine slept, the terminal was slow) starts
// the schedule afresh from it, as a pause does, rather than racing through the
// frames missed.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace viewer {

class Schedule {
 public:
  // Delays are counted in units of 1 / `units_per_second` seconds, as
  // pictures::frame_delay gives them: 70 for an FLI file's speed, 1000 for
  // an FLC file's milliseconds, N when the user asks for N frames a second
  // (each frame then waits one unit).
  explicit Schedule(std::int64_t units_per_second);

  // The frame shown at `now` starts the schedule afresh: Space, a step, Home
  // and a change of speed do this.
  void restart(base::SteadyNanoseconds now);

  // The frame shown last waits `delay_units`; returns when the next is due.
  base::SteadyNanoseconds next_due(std::int64_t delay_units);

  // The frame last made due was shown at `now`: restarts the schedule from it
  // when it came more than LONGEST_LAG_NS after it was due.
  void shown_at(base::SteadyNanoseconds now);
  static constexpr base::SteadyNanoseconds LONGEST_LAG_NS = base::NANOSECONDS_PER_SECOND / 2;

  // Twice or half as many frames a second, from the frame shown at `now`.
  // The speed stays within 1/256 and 256 times the file's.
  void faster(base::SteadyNanoseconds now);
  void slower(base::SteadyNanoseconds now);

  // Frames a second for frames of `delay_units` at the current speed; 0 for
  // a delay of 0 (one frame per refresh).
  double frames_per_second(std::int64_t delay_units) const;

  // The speed as a power of two: 1 is twice the file's.
  int speed_shift() const { return speed_shift_; }

 private:
  base::SteadyNanoseconds elapsed_ns() const;

  std::int64_t units_per_second_;
  int speed_shift_ = 0;
  base::SteadyNanoseconds origin_ = 0;
  std::int64_t elapsed_units_ = 0;  // delays since the origin
};

}  // namespace viewer
