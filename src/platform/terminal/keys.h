// The keys a person presses to control what is shown, as the viewer acts on
// them, and the terminal's bytes turned into them. The window's key presses
// become the same keys in its view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace platform {

enum class Key {
  Pause,         // Space: pause, or go on
  StepOn,        // Right or '.': the next frame, while paused
  StepBack,      // Left or ','
  Home,          // Home: the first frame
  Faster,        // Up, '+' or '=' ('+' without Shift on most keyboards)
  Slower,        // Down or '-'
  Fullscreen,    // 'f', in the window
  IntegerScale,  // 'i', in the window
  Quit,          // 'q', Esc, or closing the window
};

// The key a character stands for, in the terminal and in the window alike;
// none for the characters no key is.
std::optional<Key> key_for_character(char c);

// Keys as a terminal sends them: characters, and escape sequences for the
// arrows and Home (both the ESC [ and the ESC O forms). Reads may end
// anywhere, a burst of pasted or repeated keys in the middle of a sequence:
// what a read leaves incomplete is kept for the next, so that every key acts,
// in order. Esc alone is the Esc key only when nothing follows it within
// ESCAPE_DELAY_NS; until then it may be the start of a sequence.
//
// Other control sequences and strings (ESC [ ... final, ESC _ ... ESC \) are
// no key: so the terminal's answers to queries, even when they come late, are
// thrown away here rather than taken as keys.
class TerminalKeys {
 public:
  static constexpr base::SteadyNanoseconds ESCAPE_DELAY_NS = 50'000'000;

  // The keys completed by `bytes`, read at `now_ns`, in order.
  std::vector<Key> feed(std::string_view bytes, base::SteadyNanoseconds now_ns);

  // The keys that waiting has completed by `now_ns`: an Esc (or ESC [, ESC O)
  // after which nothing came for ESCAPE_DELAY_NS is the Esc key. A sequence
  // further under way that stops is dropped.
  std::vector<Key> wait_over(base::SteadyNanoseconds now_ns);

  // When wait_over has something to decide: the end of the kept bytes'
  // delay; base::SteadyNanoseconds's largest value when nothing is kept.
  base::SteadyNanoseconds next_deadline_ns() const;

 private:
  void decode(std::vector<Key>& keys);

  std::string pending_;  // an incomplete sequence, from its ESC
  base::SteadyNanoseconds last_read_ns_ = 0;
};

}  // namespace platform
