// The keys a person presses to control what is shown, as the viewer acts on
// them, from the window's key presses and from the terminal's bytes alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/terminal/graphics_detection.h"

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

// The key one key's bytes from the terminal stand for: a character, Esc alone
// (or with '[' or 'O' after it and nothing more), or an arrow or Home
// sequence (the ESC [ and ESC O forms, and ESC [ 1 ~, ESC [ 7 ~ for Home).
std::optional<Key> key_for_terminal_key(std::string_view bytes);

// Keys as a terminal sends them. The bytes go through the terminal's one
// tokenizer (graphics::GraphicsDetection), which takes its answers out, puts
// together sequences cut by the end of a read, and holds an Esc for its delay
// (GraphicsDetection::ESCAPE_DELAY_NS) in case a sequence follows. Sequences
// that are no key (other keys, late answers) are thrown away.
class TerminalKeys {
 public:
  // Over `tokenizer`, which must outlive this, or over one of its own.
  explicit TerminalKeys(graphics::GraphicsDetection* tokenizer = nullptr);
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // The keys completed by `bytes`, read at `now_ns`, in order.
  std::vector<Key> feed(std::string_view bytes, base::SteadyNanoseconds now_ns);

  // The keys that waiting has completed by `now_ns`: an Esc after which
  // nothing came for its delay is the Esc key.
  std::vector<Key> wait_over(base::SteadyNanoseconds now_ns);

  // When wait_over has something to decide; base::SteadyNanoseconds's
  // largest value when nothing is kept.
  base::SteadyNanoseconds next_deadline_ns() const { return tokenizer_->next_deadline_ns(); }

 private:
  std::vector<Key> keys_of_tokens();

  graphics::GraphicsDetection own_{false, 0};
  graphics::GraphicsDetection* tokenizer_;
  std::vector<std::string> tokens_;
};

}  // namespace platform
