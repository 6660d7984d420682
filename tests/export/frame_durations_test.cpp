#include "export/frame_durations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

struct DurationCase {
  const char* name;
  std::vector<pictures::FrameDelay> delays;
  std::vector<std::int64_t> durations_ms;
};

TEST(FrameDurations, RoundingIsCarriedForward) {
  const std::vector<DurationCase> cases = {
      // FLI speed 5: 71.43 ms a frame; ends at 71.4, 142.9, 214.3, 285.7, 357.1.
      {"fli 1/70", {{5, 70}, {5, 70}, {5, 70}, {5, 70}, {5, 70}}, {71, 72, 71, 72, 71}},
      {"flc whole ms", {{171, 1000}, {171, 1000}}, {171, 171}},
      // A delay of 0 is one refresh: ends at 16.67, 33.33, 50.
      {"zero is 1/60 s", {{0, 70}, {0, 1000}, {0, 70}}, {17, 16, 17}},
      // 1/30 s at an asked rate: 33.3, 66.7, 100.
      {"asked rate", {{1, 30}, {1, 30}, {1, 30}}, {33, 34, 33}},
      // Halves go up: 0.5 ms, then 1 ms, then 1.5 ms.
      {"halves up", {{1, 2000}, {1, 2000}, {1, 2000}}, {1, 0, 1}},
      // Units change from frame to frame: 1/70 + 1/60 + 1 ms.
      {"mixed units", {{1, 70}, {0, 70}, {1, 1000}}, {14, 17, 1}},
      {"long", {{4000000000, 1000}, {4000000000, 1000}}, {4000000000, 4000000000}},
  };
  for (const DurationCase& c : cases) {
    exporter::FrameDurations durations;
    std::vector<std::int64_t> got;
    for (const auto& delay : c.delays) got.push_back(durations.next_ms(delay));
    EXPECT_EQ(got, c.durations_ms) << c.name;
  }
}

TEST(FrameDurations, SumIsTheRoundedSumOfTheDelaysOverAThousandFrames) {
  exporter::FrameDurations durations;
  std::int64_t sum_ms = 0;
  for (std::int64_t n = 1; n <= 1000; ++n) {
    sum_ms += durations.next_ms({3, 70});
    // n * 3/70 s in ms, rounded half up.
    EXPECT_EQ(sum_ms, (n * 3 * 1000 * 2 + 70) / 140) << n;
  }
  EXPECT_EQ(durations.total_ms(), sum_ms);
}

TEST(GifDelays, RoundingErrorIsCarriedAndNoDelayIsBelowTwo) {
  struct Case {
    const char* name;
    std::int64_t units_per_second;
    std::int64_t delay_units;
    int frames;
    std::vector<int> first;  // the first delays
    std::int64_t total_cs;   // their sum over all frames
    bool raised;
  };
  const Case cases[] = {
      // 5/70 s: 7.142857 cs a frame; 384 frames last 2742.857 cs.
      {"FLI speed 5", 70, 5, 384, {7, 7, 7, 8, 7, 7, 7}, 2743, false},
      {"FLC 171 ms", 1000, 171, 27, {17, 17, 17, 17, 18, 17, 17}, 462, false},
      {"30 fps", 30, 1, 30, {3, 4, 3, 3, 4, 3}, 100, false},
      {"50 fps", 50, 1, 50, {2, 2, 2}, 100, false},
      // 70 frames a second: faster than GIF can show everywhere.
      {"speed 1", 70, 1, 70, {2, 2, 2}, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exporter::GifDelays delays;
    std::vector<int> all;
    for (int i = 0; i < c.frames; ++i) all.push_back(delays.next({c.delay_units, c.units_per_second}));
    EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
              c.first);
    EXPECT_EQ(std::accumulate(all.begin(), all.end(), std::int64_t{0}), c.total_cs);
    EXPECT_EQ(delays.raised(), c.raised);
    if (c.raised) continue;
    // Up to any frame, within 1/100 s of the true time.
    std::int64_t sum_cs = 0;
    for (int i = 0; i < c.frames; ++i) {
      sum_cs += all[static_cast<std::size_t>(i)];
      const double true_cs =
          100.0 * static_cast<double>((i + 1) * c.delay_units) / static_cast<double>(c.units_per_second);
      EXPECT_LE(std::abs(static_cast<double>(sum_cs) - true_cs), 1.0) << "frame " << i;
    }
  }
}

}  // namespace
