#include "platform/terminal/keys.h"

#include <limits>

namespace platform {
namespace {

constexpr char ESCAPE = 27;
// A control sequence or string longer than these is no key and no answer we
// asked for: it is dropped rather than kept waiting for an end.
constexpr std::size_t LONGEST_SEQUENCE_BYTES = 64;
constexpr std::size_t LONGEST_STRING_BYTES = 1024;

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

bool is_parameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }

// What a sequence at the start of `bytes` (which begins with ESC) is.
enum class Found { Incomplete, Sequence, NotASequence };
struct Sequence {
  Found found = Found::Incomplete;
  std::size_t length = 0;  // bytes of a whole sequence
  std::optional<Key> key;
};

Sequence find_sequence(std::string_view bytes) {
  if (bytes.size() < 2) return {};
  const char introducer = bytes[1];
  if (introducer == '[' || introducer == 'O') {
    // ESC [ or ESC O, parameters, intermediates, then a final byte.
    std::size_t end = 2;
    while (end < bytes.size() && is_parameter(bytes[end])) ++end;
    const std::size_t parameters_end = end;
    while (end < bytes.size() && is_intermediate(bytes[end])) ++end;
    if (end == bytes.size()) {
      // Cut by the end of a read; one far too long is given up.
      if (end > LONGEST_SEQUENCE_BYTES) return {Found::Sequence, end, std::nullopt};
      return {};
    }
    if (!is_final(bytes[end])) return {Found::NotASequence, 0, std::nullopt};
    const std::string_view parameters = bytes.substr(2, parameters_end - 2);
    const bool plain = parameters_end == end;  // no intermediates
    const char final_byte = bytes[end];
    std::optional<Key> key;
    // Home is also ESC [ 1 ~ or ESC [ 7 ~; other keys with '~' are not ours,
    // nor arrows with modifiers (ESC [ 1 ; 2 A) or private markers.
    if (plain && final_byte == '~' && introducer == '[') {
      if (parameters == "1" || parameters == "7") key = Key::Home;
    } else if (plain && parameters.empty()) {
      key = key_for_sequence_end(final_byte);
    }
    return {Found::Sequence, end + 1, key};
  }
  if (introducer == '_') {
    // An application program command, as the kitty graphics answers are: to
    // the string terminator ESC \ (or BEL, which some terminals end with).
    for (std::size_t end = 2; end < bytes.size(); ++end) {
      if (bytes[end] == '\a') return {Found::Sequence, end + 1, std::nullopt};
      if (bytes[end] == ESCAPE && end + 1 < bytes.size()) {
        if (bytes[end + 1] == '\\') return {Found::Sequence, end + 2, std::nullopt};
      }
    }
    if (bytes.size() > LONGEST_STRING_BYTES) return {Found::Sequence, bytes.size(), std::nullopt};
    return {};
  }
  return {Found::NotASequence, 0, std::nullopt};
}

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

std::vector<Key> TerminalKeys::feed(std::string_view bytes, base::SteadyNanoseconds now_ns) {
  std::vector<Key> keys;
  if (bytes.empty()) return keys;
  last_read_ns_ = now_ns;
  pending_.append(bytes);
  decode(keys);
  return keys;
}

void TerminalKeys::decode(std::vector<Key>& keys) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (pending_[at] != ESCAPE) {
      if (const std::optional<Key> key = key_for_character(pending_[at])) keys.push_back(*key);
      ++at;
      continue;
    }
    const Sequence sequence = find_sequence(std::string_view(pending_).substr(at));
    if (sequence.found == Found::Incomplete) break;
    if (sequence.found == Found::NotASequence) {
      // Esc followed by anything that starts no sequence: the Esc key, then
      // whatever follows.
      keys.push_back(Key::Quit);
      ++at;
      continue;
    }
    if (sequence.key) keys.push_back(*sequence.key);
    at += sequence.length;
  }
  pending_.erase(0, at);
}

std::vector<Key> TerminalKeys::wait_over(base::SteadyNanoseconds now_ns) {
  std::vector<Key> keys;
  if (pending_.empty() || now_ns - last_read_ns_ < ESCAPE_DELAY_NS) return keys;
  // Esc alone, or Esc then '[' or 'O' (Alt+[, Alt+O): the Esc key, as
  // neither character is a key. A sequence further under way that stopped
  // is no key.
  if (pending_.size() == 1 || (pending_.size() == 2 && (pending_[1] == '[' || pending_[1] == 'O'))) {
    keys.push_back(Key::Quit);
  }
  pending_.clear();
  return keys;
}

base::SteadyNanoseconds TerminalKeys::next_deadline_ns() const {
  if (pending_.empty()) return std::numeric_limits<base::SteadyNanoseconds>::max();
  return last_read_ns_ + ESCAPE_DELAY_NS;
}

}  // namespace platform
