#include "export/frame_durations.h"

#include <gtest/gtest.h>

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

}  // namespace
