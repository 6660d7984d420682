// The keys a person presses to control what is shown, as the viewer acts on
// them, and the terminal's bytes turned into them. The window's key presses
// become the same keys in its view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// arrows and Home (both the ESC [ and the ESC O forms). Esc alone is a key
// only when nothing follows it in the same read, as terminals send a
// sequence whole. Bytes of a sequence cut by the end of a read are kept for
// the next: that is the decoder's only state.
class TerminalKeys {
 public:
  // The keys in `bytes`, one read's worth, in order.
  std::vector<Key> feed(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace platform
