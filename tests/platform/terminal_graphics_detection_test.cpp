/*
 * Feeds canned terminal replies, mixed with key presses, to GraphicsDetection at times the tests
 * pass in themselves, so no terminal or clock is needed. The detection picks the replies out of
 * the input, appends the remaining bytes to the caller's keys and gathers what it learned in
 * TerminalAnswers. It is done when the device attributes arrive or a second has passed; later
 * replies are still kept from the keys but no longer recorded. choose_graphics then turns the
 * answers, the user's choice and the multiplexer check into a drawing mode, and cell_size works
 * out a cell's pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/graphics_detection.h"

namespace {

using platform::graphics::cell_size;
using platform::graphics::choose_graphics;
using platform::graphics::graphics_query;
using platform::graphics::GraphicsChoice;
using platform::graphics::GraphicsDetection;
using platform::graphics::GraphicsMode;
using platform::graphics::inside_multiplexer;
using platform::graphics::PixelSize;
using platform::graphics::should_query;
using platform::graphics::TerminalAnswers;

constexpr base::SteadyNanoseconds MS = 1'000'000;
// Not zero, so a limit counted from zero instead of from the start would fail the deadline checks.
constexpr base::SteadyNanoseconds START = 5'000 * MS;

// What terminals answer to graphics_query(), in order. xterm 379 run as
// `xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256'` answered this, and
// the same less the two window reports without allowWindowOps.
const std::string XTERM_VT340 =
    "\x1b[?1;0;256S"      // 256 colour registers
    "\x1b[?2;0;480;312S"  // sixel images up to 480 x 312
    "\x1b[4;312;480t"     // text area
    "\x1b[6;13;6t"        // cell
    "\x1b[?2026;0$y"      // mode 2026 not known
    "\x1b[?63;1;2;4;6;9;15;16;22;28c";
const std::string XTERM_NO_WINDOW_OPS =
    "\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y\x1b[?63;1;2;4;6;9;15;16;22;28c";
// Window reports give the height first: 1000;1400 is a text area 1400 wide and 1000 high. Mode
// 2026 answered with 2 counts as supported, with 0 as not. The attributes hold an empty parameter
// and no 4, so no sixel.
const std::string KITTY =
    "\x1b_Gi=31;OK\x1b\\"
    "\x1b[4;1000;1400t\x1b[6;20;10t"
    "\x1b[?2026;2$y"
    "\x1b[?62;c";
const std::string TEXT_ONLY = "\x1b[?2026;0$y\x1b[?1;2c";

// The terminal stand-in: writes `answers` in pieces of `piece` bytes, one
// read each, 1 ms apart, after the keys `typed_first`; returns the keys the
// detection gave.
std::string run(GraphicsDetection& detection, const std::string& typed_first, const std::string& answers,
                std::size_t piece) {
  std::string keys;
  base::SteadyNanoseconds now = START;
  // The keys arrive in one read of their own, whatever the piece size; only the answers are split.
  if (!typed_first.empty()) detection.feed(typed_first, now, keys);
  for (std::size_t at = 0; at < answers.size(); at += piece) {
    // Checked before each piece, the last included: finishing early would lose the answers still
    // to come.
    EXPECT_FALSE(detection.done()) << "done before the device attributes, at byte " << at;
    // At 1 ms a read, even the longest answer sent byte by byte, 86 bytes, stays far below the
    // one-second limit.
    now += MS;
    detection.feed(answers.substr(at, piece), now, keys);
  }
  return keys;
}

TEST(GraphicsDetection, AsksForEachCapabilityWithDeviceAttributesLast) {
  // The device attributes must be asked for last because their reply ends the detection. The id 31
  // is the one a graphics reply has to carry to count.
  EXPECT_EQ(graphics_query(),
            "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
            "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[14t\x1b[16t\x1b[?2026$p\x1b[c");
}

TEST(GraphicsDetection, TakesTheAnswersInAnySplitAndKeepsKeysTypedBefore) {
  struct Case {
    const char* name;
    const std::string& answers;
    // Compared as a whole, so a field left out of a row must still have its default value.
    TerminalAnswers expected;
    GraphicsMode mode;
  } cases[] = {
      {"xterm -ti vt340",
       XTERM_VT340,
       {.device_attributes = true,
        .sixel = true,
        .colour_registers = 256,
        .graphics_size = {480, 312},
        .text_area = {480, 312},
        .cell = {6, 13}},
       GraphicsMode::Sixel},
      {"xterm without window reports",
       XTERM_NO_WINDOW_OPS,
       {.device_attributes = true, .sixel = true, .colour_registers = 256, .graphics_size = {480, 312}},
       GraphicsMode::Sixel},
      {"kitty",
       KITTY,
       {.device_attributes = true,
        .kitty = true,
        .text_area = {1400, 1000},
        .cell = {10, 20},
        .synchronized_updates = true},
       GraphicsMode::Kitty},
      {"text only", TEXT_ONLY, {.device_attributes = true}, GraphicsMode::Blocks},
  };
  // Keys before the answers: q, an arrow, Escape then space.
  const std::string typed = "q\x1b[A\x1b ";
  for (const Case& c : cases) {
    // Whole, then cut at every byte, then at every second and fifth, so cuts fall right after an
    // Escape, inside parameters and before final letters.
    for (const std::size_t piece : {c.answers.size(), std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      GraphicsDetection detection(true, START);
      EXPECT_EQ(run(detection, typed, c.answers, piece), typed);
      EXPECT_TRUE(detection.done());
      EXPECT_EQ(detection.answers(), c.expected);
      EXPECT_EQ(choose_graphics(detection.answers(), GraphicsChoice::Automatic, false), c.mode);
    }
  }
}

TEST(GraphicsDetection, KeysAmongTheAnswersStayKeysInOrder) {
  GraphicsDetection detection(true, START);
  std::string keys;
  // The last sequence, Ctrl-Right, has parameters like a reply but is a key and must pass through
  // unchanged.
  detection.feed("a\x1b_Gi=31;OK\x1b\\b\x1b[1;5C", START + MS, keys);
  detection.feed("\x1b[?62;4", START + 2 * MS, keys);
  // The c ends the attributes begun in the read before, so only z is a key.
  detection.feed("cz", START + 3 * MS, keys);
  EXPECT_EQ(keys, "ab\x1b[1;5Cz");
  EXPECT_TRUE(detection.answers().kitty);
  EXPECT_TRUE(detection.answers().sixel);
}

TEST(GraphicsDetection, ATerminalThatDoesNotAnswerIsTextAfterASecond) {
  GraphicsDetection detection(true, START);
  std::string keys;
  EXPECT_EQ(detection.next_deadline_ns(), START + 1000 * MS);
  // One millisecond short of the limit nothing ends; at exactly 1000 ms it does.
  detection.wait_over(START + 999 * MS, keys);
  EXPECT_FALSE(detection.done());
  detection.feed("x", START + 999 * MS, keys);
  detection.wait_over(START + 1000 * MS, keys);
  EXPECT_TRUE(detection.done());
  EXPECT_EQ(detection.answers(), TerminalAnswers{});
  EXPECT_EQ(choose_graphics(detection.answers(), GraphicsChoice::Automatic, false), GraphicsMode::Blocks);

  // Answers that come late are recognised, thrown away, and change nothing,
  // however they are split.
  const std::string late = KITTY + XTERM_VT340;
  for (std::size_t at = 0; at < late.size(); at += 3)
    detection.feed(late.substr(at, 3), START + 1500 * MS + static_cast<base::SteadyNanoseconds>(at), keys);
  detection.feed("y", START + 2000 * MS, keys);
  EXPECT_EQ(keys, "xy");
  EXPECT_EQ(detection.answers(), TerminalAnswers{});
}

TEST(GraphicsDetection, AnswerArrivingAtTheLimitIsTooLate) {
  GraphicsDetection detection(true, START);
  std::string keys;
  // No wait_over comes first: feed itself has to notice that the limit is reached. The reply is
  // dropped, yet does not turn into keys.
  detection.feed("\x1b[?62;4c", START + 1000 * MS, keys);
  EXPECT_TRUE(detection.done());
  EXPECT_FALSE(detection.answers().sixel);
  EXPECT_EQ(keys, "");
}

TEST(GraphicsDetection, EscapeAloneBecomesAKeyAfterItsDelayButNotBeforeTheRestArrives) {
  GraphicsDetection detection(true, START);
  std::string keys;
  // An answer cut just after its Escape, the rest soon after.
  detection.feed("\x1b", START + MS, keys);
  // The pending Escape's deadline comes before the one-second limit, so it is the one reported.
  EXPECT_EQ(detection.next_deadline_ns(), START + MS + GraphicsDetection::ESCAPE_DELAY_NS);
  // The Escape has waited 39 ms, less than its delay of 50, so it can still join the rest.
  detection.wait_over(START + 40 * MS, keys);
  detection.feed("[?62;4c", START + 41 * MS, keys);
  EXPECT_EQ(keys, "");
  EXPECT_TRUE(detection.answers().sixel);

  // Escape pressed alone: a key once it has waited its delay.
  detection.feed("\x1b", START + 100 * MS, keys);
  // 49 ms after the Escape it is still held back; at 50 ms it is released. The detection is
  // already done here, so the delay holds afterwards too.
  detection.wait_over(START + 149 * MS, keys);
  EXPECT_EQ(keys, "");
  detection.wait_over(START + 150 * MS, keys);
  EXPECT_EQ(keys, "\x1b");

  // An answer cut inside its parameters waits for its end, however long.
  keys.clear();
  detection.feed("\x1b[?2026;", START + 200 * MS, keys);
  detection.wait_over(START + 5000 * MS, keys);
  detection.feed("1$y", START + 5001 * MS, keys);
  EXPECT_EQ(keys, "");
}

TEST(GraphicsDetection, OtherGraphicsAnswersAndErrorsAreNotTheKittyProtocol) {
  // Both end with device attributes, so the detection finishes normally and only the kitty flag is
  // in question.
  const char* answers[] = {
      "\x1b_Gi=7;OK\x1b\\\x1b[?62c",                  // another command's answer
      "\x1b_Gi=31;EINVAL:bad format\x1b\\\x1b[?62c",  // an error
  };
  for (const char* answer : answers) {
    GraphicsDetection detection(true, START);
    std::string keys;
    detection.feed(answer, START + MS, keys);
    EXPECT_TRUE(detection.done());
    EXPECT_FALSE(detection.answers().kitty) << answer;
    EXPECT_EQ(keys, "");
  }
}

TEST(GraphicsDetection, NothingAskedMeansDoneAtOnceStillFilteringAnswers) {
  GraphicsDetection detection(false, START);
  EXPECT_TRUE(detection.done());
  std::string keys;
  detection.feed("\x1b[?62;4cq", START, keys);
  EXPECT_EQ(keys, "q");
  EXPECT_FALSE(detection.answers().sixel);
}

TEST(GraphicsChoiceTest, MultiplexersForcedChoicesAndTheOrder) {
  EXPECT_TRUE(inside_multiplexer("screen-256color", nullptr, nullptr));
  EXPECT_TRUE(inside_multiplexer("tmux-256color", nullptr, nullptr));
  EXPECT_TRUE(inside_multiplexer("xterm", "/tmp/tmux-1000/default,1,0", nullptr));
  EXPECT_TRUE(inside_multiplexer("xterm", nullptr, "1234.pts-0.host"));
  // Empty variables count as unset.
  EXPECT_FALSE(inside_multiplexer("xterm-256color", "", ""));
  EXPECT_FALSE(inside_multiplexer(nullptr, nullptr, nullptr));

  EXPECT_TRUE(should_query(GraphicsChoice::Automatic, false));
  EXPECT_FALSE(should_query(GraphicsChoice::Automatic, true));
  EXPECT_FALSE(should_query(GraphicsChoice::Blocks, false));
  // A forced graphics mode is queried even inside a multiplexer; only the automatic choice holds
  // back there.
  EXPECT_TRUE(should_query(GraphicsChoice::Sixel, true));
  EXPECT_TRUE(should_query(GraphicsChoice::Kitty, true));

  const TerminalAnswers both{.device_attributes = true, .kitty = true, .sixel = true};
  const TerminalAnswers sixel{.device_attributes = true, .sixel = true, .colour_registers = 16};
  EXPECT_EQ(choose_graphics(both, GraphicsChoice::Automatic, false), GraphicsMode::Kitty);
  EXPECT_EQ(choose_graphics(sixel, GraphicsChoice::Automatic, false), GraphicsMode::Sixel);
  // Inside a multiplexer the automatic choice ignores even positive answers, while a forced choice
  // stands without any, as the Kitty case below shows.
  EXPECT_EQ(choose_graphics(both, GraphicsChoice::Automatic, true), GraphicsMode::Blocks);
  EXPECT_EQ(choose_graphics(both, GraphicsChoice::Sixel, false), GraphicsMode::Sixel);
  EXPECT_EQ(choose_graphics(both, GraphicsChoice::Blocks, false), GraphicsMode::Blocks);
  EXPECT_EQ(choose_graphics({}, GraphicsChoice::Kitty, true), GraphicsMode::Kitty);

  EXPECT_EQ(platform::graphics::sixel_register_count(sixel), 16);
  // No register count was reported here, so 256 is assumed.
  EXPECT_EQ(platform::graphics::sixel_register_count(both), 256);
}

TEST(GraphicsChoiceTest, CellSizeFromTheBestAnswerThereIs) {
  struct Case {
    const char* name;
    TerminalAnswers answers;
    // The fallback when the terminal gave no sizes. For 80 x 24 cells, 640 x 384 pixels give 8 x
    // 16 each, but 40 x 20 would round down to 0 x 0, which counts as unknown.
    PixelSize system;
    PixelSize cell;
  } cases[] = {
      {"the cell itself", {.text_area = {999, 999}, .cell = {9, 18}}, {640, 480}, {9, 18}},
      {"the text area", {.text_area = {800, 480}}, {640, 384}, {10, 20}},
      {"the system's size", {}, {640, 384}, {8, 16}},
      {"nothing known", {}, {}, {}},
      {"fewer pixels than cells", {}, {40, 20}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell_size(c.answers, 80, 24, c.system), c.cell);
  }
}

}  // namespace
