// The viewer's schedule, with a clock the test controls.
#include "viewer/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using base::SteadyNanoseconds;
using viewer::Schedule;

constexpr SteadyNanoseconds MS = 1'000'000;
constexpr SteadyNanoseconds SECOND = 1'000'000'000;

// When frames 1..n are due after frame 0 is shown at `start`, each frame
// waiting `delay` units.
std::vector<SteadyNanoseconds> due_times(Schedule& schedule, SteadyNanoseconds start, std::int64_t delay,
                                         int n) {
  schedule.restart(start);
  std::vector<SteadyNanoseconds> due;
  for (int i = 0; i < n; ++i) due.push_back(schedule.next_due(delay));
  return due;
}

TEST(Schedule, FramesAreDueAtTheSumOfTheDelaysFromTheOrigin) {
  struct Case {
    const char* name;
    std::int64_t units_per_second;
    std::int64_t delay;
    std::vector<SteadyNanoseconds> due;  // frames 1, 2, 3 after frame 0 at 10 ms
  };
  const Case cases[] = {
      // a.fli: 5/70 s a frame, 14 frames a second; 71428571.4 ns a frame.
      {"FLI speed 5", 70, 5, {10 * MS + 71428571, 10 * MS + 142857142, 10 * MS + 214285714}},
      // 2422.flc: 171 ms a frame.
      {"FLC 171 ms", 1000, 171, {181 * MS, 352 * MS, 523 * MS}},
      // --fps 30: each frame one unit of 1/30 s.
      {"30 fps", 30, 1, {10 * MS + 33333333, 10 * MS + 66666666, 110 * MS}},
      // Speed 0: every frame due at once, one a refresh.
      {"speed 0", 70, 0, {10 * MS, 10 * MS, 10 * MS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Schedule schedule(c.units_per_second);
    EXPECT_EQ(due_times(schedule, 10 * MS, c.delay, 3), c.due);
  }
}

TEST(Schedule, ALongRunDoesNotDrift) {
  // A day of a.fli at 14 frames a second: frame 1209600 is due exactly
  // 86400 s after the first, however each frame's time was rounded.
  Schedule schedule(70);
  schedule.restart(5 * SECOND);
  SteadyNanoseconds due = 0;
  for (int frame = 0; frame < 1'209'600; ++frame) due = schedule.next_due(5);
  EXPECT_EQ(due, 5 * SECOND + 86'400 * SECOND);
  // Milliseconds over a year.
  Schedule flc(1000);
  flc.restart(0);
  for (int frame = 0; frame < 365 * 24 * 3600; ++frame) due = flc.next_due(1000);
  EXPECT_EQ(due, 365LL * 24 * 3600 * SECOND);
}

TEST(Schedule, ALateFrameKeepsTheOriginAndTheFramesAfterItCatchUp) {
  Schedule schedule(1000);
  schedule.restart(0);
  EXPECT_EQ(schedule.next_due(100), 100 * MS);
  // Frame 1 was shown late, at 250 ms: frame 2 is still due at 200 ms (at
  // once), frame 3 at 300 ms.
  schedule.shown_at(250 * MS);
  EXPECT_EQ(schedule.next_due(100), 200 * MS);
  EXPECT_EQ(schedule.next_due(100), 300 * MS);
  // Exactly half a second late still catches up.
  schedule.shown_at(800 * MS);
  EXPECT_EQ(schedule.next_due(100), 400 * MS);
}

TEST(Schedule, AFrameMoreThanHalfASecondLateStartsTheScheduleAfresh) {
  // a.fli at 14 frames a second, stopped by Ctrl-Z for 30 s after frame 2
  // was made due: frame 2 shows 30 s late, and the frames after it keep
  // their own delays from there instead of racing to catch up.
  Schedule schedule(70);
  schedule.restart(0);
  schedule.next_due(5);
  const SteadyNanoseconds due = schedule.next_due(5);
  EXPECT_EQ(due, 142857142);
  schedule.shown_at(due + 30 * SECOND);
  EXPECT_EQ(schedule.next_due(5), due + 30 * SECOND + 71428571);
  EXPECT_EQ(schedule.next_due(5), due + 30 * SECOND + 142857142);
  // Just over half a second behind counts too, at any speed.
  Schedule fast(1000);
  fast.faster(0);
  fast.next_due(100);
  fast.shown_at(50 * MS + 500 * MS + 1);
  EXPECT_EQ(fast.next_due(100), 600 * MS + 1);
}

TEST(Schedule, ChangesOfSpeedRestartFromTheFrameShown) {
  Schedule schedule(70);
  schedule.restart(0);
  schedule.next_due(5);
  schedule.next_due(5);
  EXPECT_DOUBLE_EQ(schedule.frames_per_second(5), 14.0);

  // Up at 150 ms: 28 frames a second from there.
  schedule.faster(150 * MS);
  EXPECT_DOUBLE_EQ(schedule.frames_per_second(5), 28.0);
  EXPECT_EQ(schedule.next_due(5), 150 * MS + 35714285);
  // Down twice at 1 s: 7 frames a second.
  schedule.slower(SECOND);
  schedule.slower(SECOND);
  EXPECT_DOUBLE_EQ(schedule.frames_per_second(5), 7.0);
  EXPECT_EQ(schedule.next_due(5), SECOND + 142857142);
  EXPECT_EQ(schedule.next_due(5), SECOND + 285714285);
  EXPECT_DOUBLE_EQ(schedule.frames_per_second(0), 0.0);

  // Within 1/256 and 256 times the file's speed.
  for (int i = 0; i < 20; ++i) schedule.faster(0);
  EXPECT_EQ(schedule.speed_shift(), 8);
  for (int i = 0; i < 40; ++i) schedule.slower(0);
  EXPECT_EQ(schedule.speed_shift(), -8);
  EXPECT_EQ(schedule.next_due(1), 256 * SECOND / 70);
}

}  // namespace
