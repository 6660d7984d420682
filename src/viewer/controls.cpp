#include "viewer/controls.h"

namespace viewer {
namespace {

constexpr std::uint8_t ESCAPE = 27;

// PC keyboard scan codes of the extended keys the viewer takes.
constexpr std::uint8_t SCAN_HOME = 0x47;
constexpr std::uint8_t SCAN_UP = 0x48;
constexpr std::uint8_t SCAN_LEFT = 0x4B;
constexpr std::uint8_t SCAN_RIGHT = 0x4D;
constexpr std::uint8_t SCAN_DOWN = 0x50;

Command command_for_character(char c) {
  switch (c) {
    case ' ':
      return Command::PauseResume;
    case '.':
      return Command::StepForward;
    case ',':
      return Command::StepBack;
    case '+':
    case '=':  // '+' without Shift on most keyboards
      return Command::Faster;
    case '-':
      return Command::Slower;
    case 'f':
      return Command::Fullscreen;
    case 'i':
      return Command::IntegerScale;
    case 'q':
    case ESCAPE:
      return Command::Quit;
    default:
      return Command::None;
  }
}

Command command_for_scan_code(std::uint8_t code) {
  switch (code) {
    case SCAN_HOME:
      return Command::Restart;
    case SCAN_UP:
      return Command::Faster;
    case SCAN_DOWN:
      return Command::Slower;
    case SCAN_LEFT:
      return Command::StepBack;
    case SCAN_RIGHT:
      return Command::StepForward;
    default:
      return Command::None;
  }
}

// The final byte of an arrow or Home sequence.
Command command_for_sequence_end(char c) {
  switch (c) {
    case 'A':
      return Command::Faster;
    case 'B':
      return Command::Slower;
    case 'C':
      return Command::StepForward;
    case 'D':
      return Command::StepBack;
    case 'H':
      return Command::Restart;
    default:
      return Command::None;
  }
}

}  // namespace

Command ConsoleKeys::feed(std::uint8_t code) {
  if (extended_) {
    extended_ = false;
    return command_for_scan_code(code);
  }
  if (code == 0) {
    extended_ = true;
    return Command::None;
  }
  return command_for_character(static_cast<char>(code));
}

std::vector<Command> TerminalKeys::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Command> commands;
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (pending_[at] != static_cast<char>(ESCAPE)) {
      const Command command = command_for_character(pending_[at++]);
      if (command != Command::None) commands.push_back(command);
      continue;
    }
    // Esc at the end of what was read is the Esc key.
    if (at + 1 == pending_.size()) {
      commands.push_back(Command::Quit);
      ++at;
      continue;
    }
    const char introducer = pending_[at + 1];
    if (introducer != '[' && introducer != 'O') {
      commands.push_back(Command::Quit);  // Esc, then another key
      ++at;
      continue;
    }
    // ESC [ or ESC O, parameters (digits and ';'), then a final byte.
    std::size_t end = at + 2;
    while (end < pending_.size() && ((pending_[end] >= '0' && pending_[end] <= '9') || pending_[end] == ';'))
      ++end;
    if (end == pending_.size()) break;  // cut by the end of the read
    const std::string_view parameters(pending_.data() + at + 2, end - at - 2);
    const char final_byte = pending_[end];
    Command command = command_for_sequence_end(final_byte);
    // Home is also ESC [ 1 ~ or ESC [ 7 ~; other keys with '~' are not ours.
    if (final_byte == '~')
      command = parameters == "1" || parameters == "7" ? Command::Restart : Command::None;
    if (command != Command::None) commands.push_back(command);
    at = end + 1;
  }
  pending_.erase(0, at);
  return commands;
}

}  // namespace viewer
