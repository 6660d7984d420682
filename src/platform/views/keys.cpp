/*
 * Turns terminal bytes into keys in two stages. The tokenizer cuts the bytes into tokens, as they
 * arrive or once a wait is over; each token is then matched as one character or one escape
 * sequence. Both entry points share one token list, emptied after each call, and tokens that match
 * no key are dropped.
 */
#include "platform/views/keys.h"

#include "platform/terminal/sequences.h"

namespace platform {
namespace {

using sequences::ESC;
constexpr char ESCAPE = ESC;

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

std::optional<Key> key_for_terminal_key(std::string_view bytes) {
  // A lone Esc is one byte too, so it becomes Quit through the character table.
  if (bytes.size() == 1) return key_for_character(bytes[0]);
  if (bytes.size() < 2 || bytes[0] != ESCAPE || (bytes[1] != '[' && bytes[1] != 'O')) return std::nullopt;
  // Esc then '[' or 'O' and nothing after it for the delay: Esc.
  if (bytes.size() == 2) return Key::Quit;
  // At least three bytes remain here, so the length cannot wrap below zero. ESC [ 1 ~ gives
  // parameters "1" and final byte '~'; ESC [ A gives none and 'A'.
  const std::string_view parameters = bytes.substr(2, bytes.size() - 3);
  const char final_byte = bytes.back();
  // Home is also ESC [ 1 ~ or ESC [ 7 ~; other keys with '~' are not ours,
  // nor arrows with modifiers (ESC [ 1 ; 2 A) or private markers.
  if (final_byte == '~') {
    if (bytes[1] == '[' && (parameters == "1" || parameters == "7")) return Key::Home;
    return std::nullopt;
  }
  if (!parameters.empty()) return std::nullopt;
  return key_for_sequence_end(final_byte);
}

TerminalKeys::TerminalKeys(graphics::GraphicsDetection* tokenizer)
    : tokenizer_(tokenizer ? tokenizer : &own_) {}

std::vector<Key> TerminalKeys::feed(std::string_view bytes, base::SteadyNanoseconds now_ns) {
  // With no bytes the tokenizer is not called, so an empty read does not move its clock on.
  if (!bytes.empty()) tokenizer_->feed(bytes, now_ns, tokens_);
  return keys_of_tokens();
}

std::vector<Key> TerminalKeys::wait_over(base::SteadyNanoseconds now_ns) {
  tokenizer_->wait_over(now_ns, tokens_);
  return keys_of_tokens();
}

std::vector<Key> TerminalKeys::keys_of_tokens() {
  std::vector<Key> keys;
  for (const std::string& token : tokens_) {
    if (const std::optional<Key> key = key_for_terminal_key(token)) keys.push_back(*key);
  }
  // Tokens left here would be reported again as keys by the next call.
  tokens_.clear();
  return keys;
}

}  // namespace platform
