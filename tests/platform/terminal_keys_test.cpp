// The terminal's bytes turned into the viewer's keys: every key in order, in
// whatever pieces the reads bring them, and Esc alone only after a pause.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/views/keys.h"

namespace {

using platform::Key;
using platform::TerminalKeys;

constexpr base::SteadyNanoseconds DELAY_NS = platform::graphics::GraphicsDetection::ESCAPE_DELAY_NS;

// Feeds `reads` one after the other at `now_ns`, then lets the Escape delay
// pass: the keys of the whole input.
std::vector<Key> keys_of(const std::vector<std::string>& reads, base::SteadyNanoseconds now_ns = 1000) {
  TerminalKeys decoder;
  std::vector<Key> got;
  for (const std::string& read : reads) {
    for (const Key key : decoder.feed(read, now_ns)) got.push_back(key);
  }
  for (const Key key : decoder.wait_over(now_ns + DELAY_NS)) got.push_back(key);
  return got;
}

struct KeysCase {
  std::string bytes;
  std::vector<Key> keys;
};

const KeysCase CASES[] = {
    {" .,+=-fiq",
     {Key::Pause, Key::StepOn, Key::StepBack, Key::Faster, Key::Faster, Key::Slower, Key::Fullscreen,
      Key::IntegerScale, Key::Quit}},
    // Characters that are no key, a NUL among them.
    {std::string("xQ\0;", 4), {}},
    {"\x1b[C\x1b[D\x1b[A\x1b[B", {Key::StepOn, Key::StepBack, Key::Faster, Key::Slower}},
    {"\x1bOC\x1bOH", {Key::StepOn, Key::Home}},
    {"\x1b[H\x1b[1~\x1b[7~", {Key::Home, Key::Home, Key::Home}},
    // Other sequences (Page Up, F5, Shift-Up) are no key.
    {"\x1b[5~\x1b[15~\x1b[1;2A ", {Key::Pause}},
    // Esc alone, or Esc followed by another key.
    {"\x1b", {Key::Quit}},
    {"\x1b.", {Key::Quit, Key::StepOn}},
    {"\x1b\x1b[D", {Key::Quit, Key::StepBack}},
    {"\x1b[", {Key::Quit}},
    // The terminal's answers to the graphics queries, late: no key.
    {"\x1b[?62;4;22c\x1b[?1;0;256S\x1b[4;600;800t\x1b[?2026;2$y\x1b_Gi=31;OK\x1b\\.", {Key::StepOn}},
};

TEST(TerminalKeys, CharactersAndSequencesInOneRead) {
  for (const KeysCase& c : CASES) EXPECT_EQ(keys_of({c.bytes}), c.keys) << testing::PrintToString(c.bytes);
}

// Whatever position a read ends at, the keys are the same: a sequence cut in
// two is put together, and an Esc at the end of a read waits for what follows.
TEST(TerminalKeys, ReadsSplitAtEveryPosition) {
  for (const KeysCase& c : CASES) {
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      EXPECT_EQ(keys_of({c.bytes.substr(0, split), c.bytes.substr(split)}), c.keys)
          << testing::PrintToString(c.bytes) << " split at " << split;
    }
  }
}

// A burst of arrows read in pieces of any size, as a paste or a held key in
// tmux brings them: every one counts and none is taken for Esc.
TEST(TerminalKeys, BurstOfArrowsInPieces) {
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "\x1b[A";
  for (const std::size_t piece : {1u, 2u, 7u, 256u, 1024u}) {
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < burst.size(); at += piece) reads.push_back(burst.substr(at, piece));
    EXPECT_EQ(keys_of(reads), std::vector<Key>(1000, Key::Faster)) << "pieces of " << piece;
  }
}

TEST(TerminalKeys, EscapeAloneWaitsForItsDelay) {
  TerminalKeys decoder;
  EXPECT_EQ(decoder.next_deadline_ns(), std::numeric_limits<base::SteadyNanoseconds>::max());
  EXPECT_TRUE(decoder.feed("\x1b", 1000).empty());
  EXPECT_EQ(decoder.next_deadline_ns(), 1000 + DELAY_NS);
  EXPECT_TRUE(decoder.wait_over(1000 + DELAY_NS - 1).empty());
  // The rest of a sequence within the delay: the key it makes, not Esc.
  EXPECT_EQ(decoder.feed("[", 1000 + DELAY_NS - 1), std::vector<Key>{});
  EXPECT_EQ(decoder.feed("D", 1000 + 2 * DELAY_NS - 2), std::vector<Key>{Key::StepBack});
  EXPECT_EQ(decoder.next_deadline_ns(), std::numeric_limits<base::SteadyNanoseconds>::max());
  // Esc with nothing after it for the delay is Esc, once.
  EXPECT_TRUE(decoder.feed("\x1b", 5000).empty());
  EXPECT_EQ(decoder.wait_over(5000 + DELAY_NS), std::vector<Key>{Key::Quit});
  EXPECT_TRUE(decoder.wait_over(5000 + 2 * DELAY_NS).empty());
  // A sequence under way waits for its end, however long (an answer may
  // come in pieces over a slow line), and is no key.
  EXPECT_TRUE(decoder.feed("\x1b[12", 9000).empty());
  EXPECT_TRUE(decoder.wait_over(9000 + 100 * DELAY_NS).empty());
  EXPECT_TRUE(decoder.feed(";3t", 9000 + 100 * DELAY_NS).empty());
  EXPECT_EQ(decoder.feed("q", 9000 + 100 * DELAY_NS), std::vector<Key>{Key::Quit});
}

TEST(TerminalKeys, OverlongSequencesAreDropped) {
  // 100 parameter bytes after ESC [: no key and no waiting for ever.
  EXPECT_EQ(keys_of({"\x1b[" + std::string(100, '1'), "q"}), std::vector<Key>{Key::Quit});
  EXPECT_EQ(keys_of({"\x1b_G" + std::string(2000, 'a'), " "}), std::vector<Key>{Key::Pause});
}

}  // namespace
