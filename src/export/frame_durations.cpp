/*
 * Sums frame delays exactly and rounds only the running end time, so rounding errors do not pile
 * up from frame to frame. FrameDurations and GifDelays each feed a RoundedTime of their own and
 * need each delay once, in frame order.
 */
#include "export/frame_durations.h"

#include <algorithm>
#include <numeric>

#include "formats/gif/gif_writer.h"

namespace exporter {

std::int64_t RoundedTime::add(const pictures::FrameDelay& delay) {
  if (delay.units > 0 && delay.units_per_second > 0) {
    // Both sums in the least common unit, so that none is rounded.
    const std::int64_t common = std::lcm(units_per_second_, delay.units_per_second);
    // Units of 1/60 and then 1/1000 meet in 1/3000: a sum of 1/60 becomes 50/3000, and a delay of
    // 5/1000 adds 15/3000.
    total_units_ =
        total_units_ * (common / units_per_second_) + delay.units * (common / delay.units_per_second);
    units_per_second_ = common;
  }
  // Whole seconds apart from the remainder, so that nothing overflows.
  const std::int64_t seconds = total_units_ / units_per_second_;
  const std::int64_t rest = total_units_ % units_per_second_;
  return seconds * ticks_per_second_ +
         (2 * rest * ticks_per_second_ + units_per_second_) / (2 * units_per_second_);
}

std::int64_t FrameDurations::next_ms(const pictures::FrameDelay& delay) {
  const bool none = delay.units <= 0 || delay.units_per_second <= 0;
  // Three delays of 0 end at 17, 33 and 50 ms, so they last 17, 16 and 17.
  const std::int64_t end_ms = time_.add(none ? pictures::FrameDelay{1, ZERO_DELAY_PER_SECOND} : delay);
  const std::int64_t duration_ms = end_ms - total_ms_;
  total_ms_ = end_ms;
  return duration_ms;
}

std::int64_t FrameDurations::next_ms(const pictures::FrameDelay& delay,
                                     std::span<const pictures::FrameDelay> skipped) {
  for (const pictures::FrameDelay& before : skipped) next_ms(before);
  return next_ms(delay);
}

int GifDelays::next(const pictures::FrameDelay& delay, std::span<const pictures::FrameDelay> skipped) {
  // A delay raised before the range is none of the range's.
  const bool raised = raised_;
  for (const pictures::FrameDelay& before : skipped) next(before);
  raised_ = raised;
  return next(delay);
}

int GifDelays::next(const pictures::FrameDelay& delay) {
  std::int64_t delay_cs = time_.add(delay) - written_cs_;
  if (delay_cs < GIF_MIN_DELAY_CS) {
    delay_cs = GIF_MIN_DELAY_CS;
    raised_ = true;
  }
  delay_cs = std::min<std::int64_t>(delay_cs, formats::GIF_MAX_DELAY_CS);
  // Counts the delay as written, so a raise is taken back later: three delays of 1/70 s are
  // written as 2 each, 6 in all where the rounded end is 4.
  written_cs_ += delay_cs;
  return static_cast<int>(delay_cs);
}

}  // namespace exporter
