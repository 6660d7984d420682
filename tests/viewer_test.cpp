// The viewer's schedule and controls, with a clock and keys the test controls.
#include <gtest/gtest.h>

#include <vector>

#include "viewer/controls.h"
#include "viewer/schedule.h"

namespace {

using viewer::Command;
using viewer::Nanoseconds;
using viewer::Schedule;

constexpr Nanoseconds MS = 1'000'000;
constexpr Nanoseconds SECOND = 1'000'000'000;

// When frames 1..n are due after frame 0 is shown at `start`, each frame
// waiting `delay` units.
std::vector<Nanoseconds> due_times(Schedule& schedule, Nanoseconds start, std::int64_t delay, int n) {
  schedule.restart(start);
  std::vector<Nanoseconds> due;
  for (int i = 0; i < n; ++i) due.push_back(schedule.next_due(delay));
  return due;
}

TEST(Schedule, FramesAreDueAtTheSumOfTheDelaysFromTheOrigin) {
  struct Case {
    const char* name;
    std::int64_t units_per_second;
    std::int64_t delay;
    std::vector<Nanoseconds> due;  // frames 1, 2, 3 after frame 0 at 10 ms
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
  Nanoseconds due = 0;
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
  EXPECT_EQ(schedule.next_due(100), 200 * MS);
  EXPECT_EQ(schedule.next_due(100), 300 * MS);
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

TEST(Controls, ConsoleKeysAndTheirCommands) {
  struct Case {
    std::vector<std::uint8_t> codes;
    std::vector<Command> commands;  // one per code
  };
  const Case cases[] = {
      {{' '}, {Command::PauseResume}},
      {{'.', ','}, {Command::StepForward, Command::StepBack}},
      {{'+', '=', '-'}, {Command::Faster, Command::Faster, Command::Slower}},
      {{'f', 'i', 'q', 27}, {Command::Fullscreen, Command::IntegerScale, Command::Quit, Command::Quit}},
      // Extended keys: 0, then the scan code of Right, Left, Home, Up, Down.
      {{0, 0x4D, 0, 0x4B, 0, 0x47},
       {Command::None, Command::StepForward, Command::None, Command::StepBack, Command::None,
        Command::Restart}},
      {{0, 0x48, 0, 0x50}, {Command::None, Command::Faster, Command::None, Command::Slower}},
      // A scan code is not a character: F1 (0x3B) is nothing, ';' after it too.
      {{0, 0x3B, 'x', 0, 0x10}, {Command::None, Command::None, Command::None, Command::None, Command::None}},
  };
  for (const Case& c : cases) {
    viewer::ConsoleKeys keys;
    std::vector<Command> got;
    for (std::uint8_t code : c.codes) got.push_back(keys.feed(code));
    EXPECT_EQ(got, c.commands) << testing::PrintToString(c.codes);
  }
}

TEST(Controls, TerminalKeysAndEscapeSequences) {
  struct Case {
    std::vector<std::string> reads;  // what each read from the terminal brought
    std::vector<Command> commands;
  };
  const Case cases[] = {
      {{" .,+-fiq"},
       {Command::PauseResume, Command::StepForward, Command::StepBack, Command::Faster, Command::Slower,
        Command::Fullscreen, Command::IntegerScale, Command::Quit}},
      {{"\x1b[C\x1b[D\x1b[A\x1b[B"},
       {Command::StepForward, Command::StepBack, Command::Faster, Command::Slower}},
      {{"\x1bOC\x1bOH"}, {Command::StepForward, Command::Restart}},
      {{"\x1b[H\x1b[1~\x1b[7~"}, {Command::Restart, Command::Restart, Command::Restart}},
      // Other sequences (Page Up, F5) are no command.
      {{"\x1b[5~\x1b[15~ "}, {Command::PauseResume}},
      // Esc alone, or Esc followed by another key.
      {{"\x1b"}, {Command::Quit}},
      {{"\x1b."}, {Command::Quit, Command::StepForward}},
      // A sequence cut by the end of a read is finished by the next.
      {{"\x1b[", "C"}, {Command::StepForward}},
      {{" \x1b[1", "~"}, {Command::PauseResume, Command::Restart}},
  };
  for (const Case& c : cases) {
    viewer::TerminalKeys keys;
    std::vector<Command> got;
    for (const std::string& read : c.reads) {
      for (Command command : keys.feed(read)) got.push_back(command);
    }
    EXPECT_EQ(got, c.commands) << testing::PrintToString(c.reads);
  }
}

}  // namespace
