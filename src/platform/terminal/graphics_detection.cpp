#include "platform/terminal/graphics_detection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/terminal/sequences.h"

namespace platform::graphics {
namespace {

using sequences::ESC;
// A control sequence longer than this is no answer and no key: its bytes are
// given up as keys rather than kept waiting for an end.
constexpr std::size_t LONGEST_SEQUENCE_BYTES = 64;
// The kitty answer carries an error message at most; longer is not one.
constexpr std::size_t LONGEST_KITTY_ANSWER_BYTES = 1024;
// Values past this are not sizes or counts a terminal means.
constexpr long long LARGEST_VALUE = 1'000'000;
// DECRPM's mode values: set, reset and permanently set all say the terminal
// knows the mode; 0 is not known, 4 permanently reset.
constexpr int MODE_SET = 1;
constexpr int MODE_PERMANENTLY_SET = 3;
constexpr int SYNCHRONIZED_UPDATE_MODE = 2026;
constexpr int DA1_SIXEL = 4;
constexpr int XTSMGRAPHICS_REGISTERS = 1;
constexpr int XTSMGRAPHICS_GEOMETRY = 2;
constexpr int XTSMGRAPHICS_SUCCESS = 0;
constexpr int REPORT_TEXT_AREA_PIXELS = 4;
constexpr int REPORT_CELL_PIXELS = 6;

bool starts_with(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_set(const char* value) { return value && *value; }

// The numbers of a parameter string such as "62;4;22"; an empty one is 0.
std::vector<long long> numbers(std::string_view parameters) {
  std::vector<long long> values{0};
  for (const char c : parameters) {
    if (c == ';' || c == ':') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = std::min(values.back() * 10 + (c - '0'), LARGEST_VALUE);
    }
  }
  return values;
}

int as_int(long long value) { return static_cast<int>(value); }

}  // namespace

bool inside_multiplexer(const char* term, const char* tmux, const char* sty) {
  return is_set(tmux) || is_set(sty) || starts_with(term, "tmux") || starts_with(term, "screen");
}

bool should_query(GraphicsChoice choice, bool multiplexer) {
  switch (choice) {
    case GraphicsChoice::Blocks:
      return false;
    case GraphicsChoice::Automatic:
      return !multiplexer;
    case GraphicsChoice::Sixel:
    case GraphicsChoice::Kitty:
      return true;
  }
  return false;
}

std::string graphics_query() {
  std::string query = sequences::KITTY_COMMAND;
  query += "i=" + std::to_string(KITTY_QUERY_ID);
  query += ",s=1,v=1,a=q,t=d,f=24;AAAA";
  query += sequences::STRING_TERMINATOR;
  query += sequences::QUERIES_AFTER_KITTY;
  return query;
}

GraphicsDetection::GraphicsDetection(bool asking, base::SteadyNanoseconds now_ns)
    : done_(!asking), limit_ns_(now_ns + ANSWER_LIMIT_NS) {}

base::SteadyNanoseconds GraphicsDetection::next_deadline_ns() const {
  base::SteadyNanoseconds next = std::numeric_limits<base::SteadyNanoseconds>::max();
  if (!done_) next = limit_ns_;
  if (!kept_.empty()) next = std::min(next, kept_since_ns_ + ESCAPE_DELAY_NS);
  return next;
}

void GraphicsDetection::KeySink::add(std::string_view key) const {
  if (joined) joined->append(key);
  if (each) each->emplace_back(key);
}

void GraphicsDetection::feed(std::string_view bytes, base::SteadyNanoseconds now_ns, std::string& keys) {
  feed_into(bytes, now_ns, KeySink{&keys, nullptr});
}

void GraphicsDetection::feed(std::string_view bytes, base::SteadyNanoseconds now_ns,
                             std::vector<std::string>& keys) {
  feed_into(bytes, now_ns, KeySink{nullptr, &keys});
}

void GraphicsDetection::wait_over(base::SteadyNanoseconds now_ns, std::string& keys) {
  wait_over_into(now_ns, KeySink{&keys, nullptr});
}

void GraphicsDetection::wait_over(base::SteadyNanoseconds now_ns, std::vector<std::string>& keys) {
  wait_over_into(now_ns, KeySink{nullptr, &keys});
}

void GraphicsDetection::feed_into(std::string_view bytes, base::SteadyNanoseconds now_ns,
                                  const KeySink& keys) {
  // Past the limit, what arrives is too late to count.
  if (!done_ && now_ns >= limit_ns_) done_ = true;
  if (kept_.empty()) kept_since_ns_ = now_ns;
  kept_.append(bytes);
  sort(keys);
  // What is still kept waits its delay from this read: a sequence arriving
  // slowly, a byte at a time, is not cut short.
  if (!kept_.empty()) kept_since_ns_ = now_ns;
}

void GraphicsDetection::wait_over_into(base::SteadyNanoseconds now_ns, const KeySink& keys) {
  if (!done_ && now_ns >= limit_ns_) done_ = true;
  if (kept_.empty() || now_ns - kept_since_ns_ < ESCAPE_DELAY_NS) return;
  // Escape alone, or ESC [, ESC O or ESC _ alone, after a pause: a key
  // (Escape, or Alt with the character). Anything longer is a sequence under
  // way, answer or key, and waits for its end (an answer may come in pieces
  // over a slow line); one far too long is given up as it grows.
  if (kept_.size() <= 2) {
    keys.add(kept_);
    kept_.clear();
  }
}

void GraphicsDetection::sort(const KeySink& keys) {
  std::size_t at = 0;
  const std::size_t size = kept_.size();
  const auto escape_alone = [&] { keys.add(std::string_view(kept_.data() + at++, 1)); };
  while (at < size) {
    if (kept_[at] != ESC) {
      // Plain characters, each a key.
      std::size_t end = at;
      while (end < size && kept_[end] != ESC) keys.add(std::string_view(kept_.data() + end++, 1));
      at = end;
      continue;
    }
    if (at + 1 == size) break;  // Escape, or the start of a sequence
    const char introducer = kept_[at + 1];
    if (introducer == '[' || introducer == 'O') {
      // Parameters, intermediates, then one final byte.
      std::size_t end = at + 2;
      while (end < size && kept_[end] >= 0x30 && kept_[end] <= 0x3F) ++end;
      while (end < size && kept_[end] >= 0x20 && kept_[end] <= 0x2F) ++end;
      if (end == size) {
        if (size - at <= LONGEST_SEQUENCE_BYTES) break;
        at = size;  // far too long for a key or an answer: dropped
        continue;
      }
      if (kept_[end] < 0x40 || kept_[end] > 0x7E) {
        escape_alone();  // no sequence: Escape, then keys
        continue;
      }
      const std::string_view sequence(kept_.data() + at, end + 1 - at);
      if (introducer == 'O' || !take_control_sequence(sequence)) keys.add(sequence);
      at = end + 1;
      continue;
    }
    if (introducer == '_') {
      // An application program command, as kitty's answers are, to the
      // string terminator (or BEL, which some terminals end it with): never
      // a key.
      std::size_t end = at + 2;
      while (end < size && kept_[end] != '\a' &&
             !(kept_[end] == ESC && end + 1 < size && kept_[end + 1] == '\\'))
        ++end;
      if (end == size || (kept_[end] == ESC && end + 1 == size)) {
        if (size - at <= LONGEST_KITTY_ANSWER_BYTES) break;
        at = size;
        continue;
      }
      if (at + 2 < end && kept_[at + 2] == 'G')
        take_kitty_answer(std::string_view(kept_.data() + at + 3, end - at - 3));
      at = end + (kept_[end] == '\a' ? 1 : 2);
      continue;
    }
    // Escape, then another key: Alt with a key, or Escape pressed first.
    escape_alone();
  }
  kept_.erase(0, at);
}

bool GraphicsDetection::take_control_sequence(std::string_view sequence) {
  // ESC [, an optional private marker, parameters, intermediates, final.
  std::string_view body = sequence.substr(2);
  const char final_byte = body.back();
  body.remove_suffix(1);
  char marker = 0;
  if (!body.empty() && body.front() >= 0x3C && body.front() <= 0x3F) {
    marker = body.front();
    body.remove_prefix(1);
  }
  std::size_t parameters_end = 0;
  while (parameters_end < body.size() && body[parameters_end] >= 0x30 && body[parameters_end] <= 0x3F)
    ++parameters_end;
  const std::string_view intermediates = body.substr(parameters_end);
  const std::vector<long long> values = numbers(body.substr(0, parameters_end));

  if (final_byte == 'c' && marker != 0 && intermediates.empty()) {
    // Device attributes; only the primary ones were asked for, and they end
    // the wait.
    if (marker == '?' && !done_) {
      answers_.device_attributes = true;
      answers_.sixel = std::find(values.begin() + 1, values.end(), DA1_SIXEL) != values.end();
      done_ = true;
    }
    return true;
  }
  if (final_byte == 'S' && marker == '?' && intermediates.empty()) {
    if (!done_ && values.size() >= 3 && values[1] == XTSMGRAPHICS_SUCCESS) {
      if (values[0] == XTSMGRAPHICS_REGISTERS) answers_.colour_registers = as_int(values[2]);
      if (values[0] == XTSMGRAPHICS_GEOMETRY && values.size() >= 4)
        answers_.graphics_size = {as_int(values[2]), as_int(values[3])};
    }
    return true;
  }
  if (final_byte == 't' && marker == 0 && intermediates.empty()) {
    // Window reports: CSI 4 ; height ; width t and CSI 6 ; height ; width t.
    if (!done_ && values.size() >= 3) {
      const PixelSize size{as_int(values[2]), as_int(values[1])};
      if (values[0] == REPORT_TEXT_AREA_PIXELS) answers_.text_area = size;
      if (values[0] == REPORT_CELL_PIXELS) answers_.cell = size;
    }
    return true;
  }
  if (final_byte == 'y' && intermediates == "$") {
    // DECRPM: CSI ? mode ; value $ y.
    if (!done_ && marker == '?' && values.size() >= 2 && values[0] == SYNCHRONIZED_UPDATE_MODE)
      answers_.synchronized_updates = values[1] >= MODE_SET && values[1] <= MODE_PERMANENTLY_SET;
    return true;
  }
  return false;
}

void GraphicsDetection::take_kitty_answer(std::string_view body) {
  // i=31;OK, or i=31;ERROR text. Another id answers someone else's command.
  const std::size_t separator = body.find(';');
  if (separator == std::string_view::npos || done_) return;
  const std::string_view keys = body.substr(0, separator);
  const std::string_view message = body.substr(separator + 1);
  const std::string id = "i=" + std::to_string(KITTY_QUERY_ID);
  bool ours = false;
  std::size_t start = 0;
  while (start <= keys.size()) {
    const std::size_t end = std::min(keys.find(',', start), keys.size());
    if (keys.substr(start, end - start) == id) ours = true;
    start = end + 1;
  }
  if (ours && message == "OK") answers_.kitty = true;
}

GraphicsMode choose_graphics(const TerminalAnswers& answers, GraphicsChoice choice, bool multiplexer) {
  switch (choice) {
    case GraphicsChoice::Blocks:
      return GraphicsMode::Blocks;
    case GraphicsChoice::Sixel:
      return GraphicsMode::Sixel;
    case GraphicsChoice::Kitty:
      return GraphicsMode::Kitty;
    case GraphicsChoice::Automatic:
      break;
  }
  if (multiplexer) return GraphicsMode::Blocks;
  if (answers.kitty) return GraphicsMode::Kitty;
  if (answers.sixel) return GraphicsMode::Sixel;
  return GraphicsMode::Blocks;
}

int sixel_register_count(const TerminalAnswers& answers) {
  constexpr int ASSUMED_REGISTERS = 256;
  return answers.colour_registers > 0 ? answers.colour_registers : ASSUMED_REGISTERS;
}

bool cell_believable(PixelSize cell) {
  return cell.width >= 1 && cell.height >= 1 && cell.width <= LARGEST_CELL_PIXELS &&
         cell.height <= LARGEST_CELL_PIXELS;
}

bool text_area_believable(int columns, int rows) {
  return columns >= 1 && rows >= 1 && columns <= LARGEST_TEXT_CELLS && rows <= LARGEST_TEXT_CELLS;
}

PixelSize cell_size(const TerminalAnswers& answers, int columns, int rows, PixelSize system_text_area) {
  if (answers.cell.known()) return answers.cell;
  if (columns <= 0 || rows <= 0) return {};
  const PixelSize area = answers.text_area.known() ? answers.text_area : system_text_area;
  if (!area.known() || area.width < columns || area.height < rows) return {};
  return {area.width / columns, area.height / rows};
}

}  // namespace platform::graphics
