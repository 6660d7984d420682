// Frame times rounded to a format's own unit, in one place: GIF's 1/100 s,
// and whole milliseconds for WebP, video timestamps and sprite-sheet
// descriptions. Exporters are given each frame's time as an exact fraction
// of a second; each rounds it here.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/pictures.h"

namespace exporter {

// A delay of 0 shows its picture for one refresh, 1/60 s, as `play` does.
constexpr std::int64_t ZERO_DELAY_PER_SECOND = 60;

// The exact time at the end of the frames given so far, and that time
// rounded to the nearest tick (halves up). A duration is then the rounded end
// less the rounded end before, so that rounding is carried forward and the
// sum never drifts.
class RoundedTime {
 public:
  explicit RoundedTime(std::int64_t ticks_per_second) : ticks_per_second_(ticks_per_second) {}

  // Adds `delay` (a delay of no time adds nothing) and returns the end of it
  // in ticks, rounded. Delays may change their unit from one frame to the
  // next; the exact sum is kept all the same.
  std::int64_t add(const pictures::FrameDelay& delay);

 private:
  std::int64_t ticks_per_second_;
  // The exact time so far: total_units_ / units_per_second_ seconds.
  std::int64_t total_units_ = 0;
  std::int64_t units_per_second_ = 1;
};

// Durations in whole milliseconds; a delay of 0 counts as 1/60 s.
class FrameDurations {
 public:
  // The next frame's duration in milliseconds.
  std::int64_t next_ms(const pictures::FrameDelay& delay);
  // The same after `skipped`, the delays of the frames before it that were
  // not given (a range of frames that starts later): its duration is the
  // one it has in the whole file.
  std::int64_t next_ms(const pictures::FrameDelay& delay, std::span<const pictures::FrameDelay> skipped);

  // The sum of the durations given so far.
  std::int64_t total_ms() const { return total_ms_; }

 private:
  RoundedTime time_{1000};
  std::int64_t total_ms_ = 0;
};

constexpr int GIF_MIN_DELAY_CS = 2;

// Delays in GIF's 1/100 s, the rounding carried forward so that the delays
// up to any frame stay within half a hundredth of the true time. No delay is
// below 2/100 s, since browsers show shorter ones at 1/10 s; a file faster
// than that is shown slower.
class GifDelays {
 public:
  // The next frame's delay in 1/100 s.
  int next(const pictures::FrameDelay& delay);
  // The same after `skipped` (as FrameDurations takes it).
  int next(const pictures::FrameDelay& delay, std::span<const pictures::FrameDelay> skipped);

  // Whether a delay was raised to the least one.
  bool raised() const { return raised_; }

 private:
  RoundedTime time_{100};
  std::int64_t written_cs_ = 0;
  bool raised_ = false;
};

}  // namespace exporter
