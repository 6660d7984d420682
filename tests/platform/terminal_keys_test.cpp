// The terminal's bytes turned into the viewer's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keys.h"

namespace {

using platform::Key;

TEST(TerminalKeys, CharactersAndEscapeSequences) {
  struct Case {
    std::vector<std::string> reads;  // what each read from the terminal brought
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {{" .,+=-fiq"},
       {Key::Pause, Key::StepOn, Key::StepBack, Key::Faster, Key::Faster, Key::Slower, Key::Fullscreen,
        Key::IntegerScale, Key::Quit}},
      // Characters that are no key, a NUL among them.
      {{std::string("xQ\0;", 4)}, {}},
      {{"\x1b[C\x1b[D\x1b[A\x1b[B"}, {Key::StepOn, Key::StepBack, Key::Faster, Key::Slower}},
      {{"\x1bOC\x1bOH"}, {Key::StepOn, Key::Home}},
      {{"\x1b[H\x1b[1~\x1b[7~"}, {Key::Home, Key::Home, Key::Home}},
      // Other sequences (Page Up, F5, Shift-Up) are no key.
      {{"\x1b[5~\x1b[15~\x1b[1;2Q "}, {Key::Pause}},
      // Esc alone, or Esc followed by another key.
      {{"\x1b"}, {Key::Quit}},
      {{"\x1b."}, {Key::Quit, Key::StepOn}},
      {{"\x1b\x1b[D"}, {Key::Quit, Key::StepBack}},
      // A sequence cut by the end of a read is finished by the next.
      {{"\x1b[", "C"}, {Key::StepOn}},
      {{" \x1b[1", "~"}, {Key::Pause, Key::Home}},
      {{"\x1bO", "", "H"}, {Key::Home}},
  };
  for (const Case& c : cases) {
    platform::TerminalKeys decoder;
    std::vector<Key> got;
    for (const std::string& read : c.reads) {
      for (const Key key : decoder.feed(read)) got.push_back(key);
    }
    EXPECT_EQ(got, c.keys) << testing::PrintToString(c.reads);
  }
}

}  // namespace
