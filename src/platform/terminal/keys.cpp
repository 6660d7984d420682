#include "platform/terminal/keys.h"

namespace platform {
namespace {

constexpr char ESCAPE = 27;

// The final byte of an arrow or Home sequence.
std::optional<Key> key_for_sequence_end(char c) {
  switch (c) {
    case 'A':
      return Key::Faster;
    case 'B':
      return Key::Slower;
    case 'C':
      return Key::StepOn;
    case 'D':
      return Key::StepBack;
    case 'H':
      return Key::Home;
    default:
      return std::nullopt;
  }
}

bool is_parameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }

}  // namespace

std::optional<Key> key_for_character(char c) {
  switch (c) {
    case ' ':
      return Key::Pause;
    case '.':
      return Key::StepOn;
    case ',':
      return Key::StepBack;
    case '+':
    case '=':
      return Key::Faster;
    case '-':
      return Key::Slower;
    case 'f':
      return Key::Fullscreen;
    case 'i':
      return Key::IntegerScale;
    case 'q':
    case ESCAPE:
      return Key::Quit;
    default:
      return std::nullopt;
  }
}

std::vector<Key> TerminalKeys::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (pending_[at] != ESCAPE) {
      if (const std::optional<Key> key = key_for_character(pending_[at])) keys.push_back(*key);
      ++at;
      continue;
    }
    // Esc at the end of what was read is the Esc key; so is Esc followed by
    // anything that starts no sequence.
    const char introducer = at + 1 < pending_.size() ? pending_[at + 1] : '\0';
    if (introducer != '[' && introducer != 'O') {
      keys.push_back(Key::Quit);
      ++at;
      continue;
    }
    // ESC [ or ESC O, parameters (digits and ';'), then a final byte.
    std::size_t end = at + 2;
    while (end < pending_.size() && is_parameter(pending_[end])) ++end;
    if (end == pending_.size()) break;  // cut by the end of the read
    const std::string_view parameters(pending_.data() + at + 2, end - at - 2);
    const char final_byte = pending_[end];
    std::optional<Key> key = key_for_sequence_end(final_byte);
    // Home is also ESC [ 1 ~ or ESC [ 7 ~; other keys with '~' are not ours.
    if (final_byte == '~')
      key = parameters == "1" || parameters == "7" ? std::optional(Key::Home) : std::nullopt;
    if (key) keys.push_back(*key);
    at = end + 1;
  }
  pending_.erase(0, at);
  return keys;
}

}  // namespace platform
