// The controls of `flitool play`, the same in the window and the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

enum class Command {
  None,
  PauseResume,   // Space
  StepForward,   // Right or '.', while paused
  StepBack,      // Left or ','
  Restart,       // Home
  Faster,        // Up or '+': twice the frames a second
  Slower,        // Down or '-': half
  Fullscreen,    // 'f', in the window
  IntegerScale,  // 'i', in the window
  Quit,          // 'q', Esc, or closing the window
};

// Keys as the machine's console delivers them: a key with a character as its
// code, any other as 0 and then the PC keyboard's scan code. Feed each code;
// a 0 says nothing until its scan code follows.
class ConsoleKeys {
 public:
  Command feed(std::uint8_t code);

 private:
  bool extended_ = false;
};

// Keys as a terminal sends them: characters, and escape sequences for the
// arrows and Home (both the ESC [ and the ESC O forms). Esc alone is a key
// only when nothing follows it in the same read, as terminals send a
// sequence whole. Bytes of a sequence cut by the end of a read are kept for
// the next.
class TerminalKeys {
 public:
  std::vector<Command> feed(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace viewer
