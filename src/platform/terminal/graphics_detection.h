// The one reading of what a terminal sends: its answers and the keys typed,
// sorted apart by one tokenizer (GraphicsDetection), and what they say.
//
// Finding out what a terminal shows: real pixels through the kitty graphics
// protocol, sixel images, or only text (drawn with half blocks). The program
// writes a few queries when it takes the terminal and reads the answers from
// the terminal's input, where they arrive among the keys the user types. This
// is the pure part: the query bytes, and an object that is fed what was read
// (in any split across reads) and the time, and that sorts answers from keys.
//
// The queries end with the primary device attributes (DA1), which every
// terminal answers, and terminals answer in order: once the DA1 answer is in,
// every other answer that will come has come. A terminal that has not
// answered it within a second is taken as showing text only. Answers that
// arrive later are still recognised and thrown away, never taken as keys, so
// the object keeps filtering the input for the rest of the run.
//
// Inside tmux or screen, which pass neither protocol on by default, nothing
// is asked: the picture is drawn with half blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace platform::graphics {

// How the picture is drawn.
enum class GraphicsMode {
  Blocks,  // two pixels a cell, with half-block characters
  Sixel,
  Kitty,
};

// What the user asked for: the best the terminal shows, or one mode forced.
enum class GraphicsChoice {
  Automatic,
  Blocks,
  Sixel,
  Kitty,
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
  bool operator==(const PixelSize&) const = default;
};

// What the terminal said about itself; what it did not say stays 0 or false.
struct TerminalAnswers {
  bool device_attributes = false;     // the DA1 answer came
  bool kitty = false;                 // the kitty graphics query was answered OK
  bool sixel = false;                 // DA1 lists 4, sixel graphics
  int colour_registers = 0;           // sixel colour registers (XTSMGRAPHICS)
  PixelSize graphics_size;            // the largest sixel image (XTSMGRAPHICS)
  PixelSize text_area;                // the text area in pixels (CSI 14 t)
  PixelSize cell;                     // one character cell in pixels (CSI 16 t)
  bool synchronized_updates = false;  // DEC mode 2026 is known (DECRQM)
  bool operator==(const TerminalAnswers&) const = default;
};

// Whether the environment is a terminal multiplexer's window: TMUX or STY
// set, or TERM beginning with "tmux" or "screen". Any may be null (unset).
bool inside_multiplexer(const char* term, const char* tmux, const char* sty);

// Whether to ask at all: not for forced half blocks, and inside a
// multiplexer only when a pixel mode is forced.
bool should_query(GraphicsChoice choice, bool multiplexer);

// The queries, in the order sent: the kitty graphics query (a 1 x 1 RGB image
// that the terminal loads and forgets, a=q), XTSMGRAPHICS for the number of
// colour registers and the largest sixel image, the text area and the cell in
// pixels (CSI 14 t and CSI 16 t), DECRQM for mode 2026, and DA1 last.
std::string graphics_query();

// The id the kitty graphics query carries, which its answer names.
constexpr std::uint32_t KITTY_QUERY_ID = 31;

class GraphicsDetection {
 public:
  // How long the terminal has to answer DA1.
  static constexpr base::SteadyNanoseconds ANSWER_LIMIT_NS = 1'000'000'000;
  // How long an Escape byte with nothing after it, or ESC [, waits for the
  // rest of a sequence before it is taken as the key itself (Escape, or Alt+[).
  static constexpr base::SteadyNanoseconds ESCAPE_DELAY_NS = 50'000'000;

  // Detection starting at `now_ns`, the queries written then. With `asking`
  // false (nothing was written), it is done at once with nothing known, and
  // only sorts the input from then on.
  GraphicsDetection(bool asking, base::SteadyNanoseconds now_ns);

  // Takes bytes read from the terminal at `now_ns`: appends the key bytes
  // among them to `keys`, in the order typed, and takes note of answers. An
  // incomplete sequence at the end is kept for the next read. The second
  // form gives each key apart: one character, or a whole escape sequence
  // (ESC [ ... final, ESC O final) that is no answer.
  void feed(std::string_view bytes, base::SteadyNanoseconds now_ns, std::string& keys);
  void feed(std::string_view bytes, base::SteadyNanoseconds now_ns, std::vector<std::string>& keys);

  // Takes note that time has passed with nothing read: ends the wait at the
  // limit, and gives up an Escape (or ESC [, ESC O, ESC _) that waited its
  // delay, appending it to `keys` as one key. A sequence further under way
  // waits for its end.
  void wait_over(base::SteadyNanoseconds now_ns, std::string& keys);
  void wait_over(base::SteadyNanoseconds now_ns, std::vector<std::string>& keys);

  // True once DA1 was answered or the limit passed (or nothing was asked).
  bool done() const { return done_; }
  // When wait_over should be called next, at the latest: the limit while
  // waiting, the end of an Escape's delay while one is kept; else
  // base::SteadyNanoseconds's largest value.
  base::SteadyNanoseconds next_deadline_ns() const;

  // What the terminal said before detection was done; later answers change
  // nothing.
  const TerminalAnswers& answers() const { return answers_; }

 private:
  // Where keys go: joined, or one string each.
  struct KeySink {
    std::string* joined = nullptr;
    std::vector<std::string>* each = nullptr;
    void add(std::string_view key) const;
  };
  void feed_into(std::string_view bytes, base::SteadyNanoseconds now_ns, const KeySink& keys);
  void wait_over_into(base::SteadyNanoseconds now_ns, const KeySink& keys);
  // Sorts what is kept from the start; returns once all is sorted or an
  // incomplete sequence is left.
  void sort(const KeySink& keys);
  // Takes note of a complete CSI sequence that is an answer; false when it is
  // a key's.
  bool take_control_sequence(std::string_view sequence);
  void take_kitty_answer(std::string_view body);

  bool done_ = false;
  base::SteadyNanoseconds limit_ns_ = 0;
  std::string kept_;  // bytes read and not yet sorted: an incomplete sequence
  base::SteadyNanoseconds kept_since_ns_ = 0;
  TerminalAnswers answers_;
};

// The mode to draw with: a forced one as it is, else the kitty protocol, then
// sixel, then half blocks; always half blocks inside a multiplexer unless
// forced.
GraphicsMode choose_graphics(const TerminalAnswers& answers, GraphicsChoice choice, bool multiplexer);

// The sixel colour registers to use: as the terminal said, or 256 when it did
// not (most sixel terminals today have at least that, and say so when not).
int sixel_register_count(const TerminalAnswers& answers);

// The bounds within which what a terminal says of its size is believed: a
// cell of 1 to 512 pixels a side, a text area of 1 to 4096 columns and rows.
// A terminal that claims more is drawn with half blocks (on the classic 80 x
// 24 cells when its text area is what it overstates).
constexpr int LARGEST_CELL_PIXELS = 512;
constexpr int LARGEST_TEXT_CELLS = 4096;
bool cell_believable(PixelSize cell);
bool text_area_believable(int columns, int rows);

// One cell in pixels: as the terminal said (CSI 16 t; xterm answers it and
// CSI 14 t only where its allowWindowOps resource is on), else its text area
// (CSI 14 t, else `system_text_area`, the system's window size in pixels for
// the terminal) over its `columns` x `rows` cells. Not known (0 x 0) when
// none of these is.
PixelSize cell_size(const TerminalAnswers& answers, int columns, int rows, PixelSize system_text_area);

}  // namespace platform::graphics
