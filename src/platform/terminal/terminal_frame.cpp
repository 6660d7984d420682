#include "platform/terminal/terminal_frame.h"

#include <charconv>
#include <cstddef>

#include "platform/terminal/sequences.h"

namespace platform {
namespace {

using sequences::CLEAR_TO_END_OF_LINE;
// Paints the whole screen black, the border around the picture, in either
// mode: 0;0;0 is black, and so is index 16, the first of the cube.
using sequences::CLEAR_BLACK_DIRECT;
using sequences::CLEAR_BLACK_PALETTE;
constexpr CellColour BLACK_DIRECT = 0;
constexpr CellColour BLACK_PALETTE = 16;
// The status line is in the terminal's own colours; ESC[K clears what is
// left of the line after it.
constexpr const char* STATUS_COLOURS = sequences::RESET_COLOURS;
constexpr char UPPER_HALF[] = "\xe2\x96\x80";
constexpr char LOWER_HALF[] = "\xe2\x96\x84";
constexpr char FULL_BLOCK[] = "\xe2\x96\x88";

using Rgb = std::uint32_t;  // 0xRRGGBB

void append_number(std::string& out, int value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_rgb(std::string& out, Rgb colour) {
  append_number(out, static_cast<int>(colour >> 16 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(colour >> 8 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(colour & 0xFF));
}

void place_cursor(std::string& out, int row, int column) {
  out += sequences::CSI;
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

// The average colour of the pixels a half-cell covers, through the palette.
Rgb sample_colour(const HalfSample& half, const base::Picture& picture) {
  if (!half.in_picture) return 0;
  unsigned long long red = 0, green = 0, blue = 0;
  for (int y = half.y.first; y < half.y.end; ++y) {
    const std::uint8_t* row = picture.indices + static_cast<std::size_t>(y) * picture.stride;
    for (int x = half.x.first; x < half.x.end; ++x) {
      const Rgb colour = picture.palette[row[x]] & 0xFFFFFF;
      red += colour >> 16;
      green += colour >> 8 & 0xFF;
      blue += colour & 0xFF;
    }
  }
  const unsigned long long count = static_cast<unsigned long long>(half.y.end - half.y.first) *
                                   static_cast<unsigned long long>(half.x.end - half.x.first);
  const unsigned long long round = count / 2;
  return static_cast<Rgb>((red + round) / count << 16 | (green + round) / count << 8 |
                          (blue + round) / count);
}

CellColour cell_colour(Rgb colour, ColourMode mode) {
  return mode == ColourMode::Direct24 ? colour : static_cast<CellColour>(nearest_palette_index(colour));
}

// Writes cells into `out`, keeping track of the terminal's colours and of the
// cursor.
class CellWriter {
 public:
  CellWriter(std::string& out, ColourMode mode, CellColour foreground, CellColour background)
      : out_(out), mode_(mode), foreground_(foreground), background_(background) {}

  CellColour foreground() const { return foreground_; }
  CellColour background() const { return background_; }

  // Moves the cursor forward along the row when it is already there, else
  // places it.
  void move_to(int row, int column) {
    if (row == cursor_row_ && column >= cursor_column_ && cursor_column_ >= 0) {
      const int gap = column - cursor_column_;
      if (gap == 1) {
        out_ += sequences::CURSOR_FORWARD;
      } else if (gap > 1) {
        out_ += sequences::CSI;
        append_number(out_, gap);
        out_ += 'C';
      }
    } else {
      place_cursor(out_, row, column);
    }
    cursor_row_ = row;
    cursor_column_ = column + 1;
  }

  // Draws one cell with whichever character needs the fewest colour changes.
  void append_cell(CellColour top, CellColour bottom) {
    if (top == bottom) {
      if (top == background_) {
        out_ += ' ';
      } else if (top == foreground_) {
        out_ += FULL_BLOCK;
      } else {
        set_colours(foreground_, top);
        out_ += ' ';
      }
      return;
    }
    const int upper_cost = (foreground_ != top) + (background_ != bottom);
    const int lower_cost = (foreground_ != bottom) + (background_ != top);
    if (lower_cost < upper_cost) {
      set_colours(bottom, top);
      out_ += LOWER_HALF;
    } else {
      set_colours(top, bottom);
      out_ += UPPER_HALF;
    }
  }

 private:
  void set_colours(CellColour foreground, CellColour background) {
    const bool new_foreground = foreground != foreground_;
    const bool new_background = background != background_;
    if (!new_foreground && !new_background) return;
    out_ += sequences::CSI;
    if (new_foreground) append_colour("38", foreground);
    if (new_foreground && new_background) out_ += ';';
    if (new_background) append_colour("48", background);
    out_ += 'm';
    foreground_ = foreground;
    background_ = background;
  }

  void append_colour(const char* plane, CellColour colour) {
    out_ += plane;
    if (mode_ == ColourMode::Direct24) {
      out_ += ";2;";
      append_rgb(out_, colour);
    } else {
      out_ += ";5;";
      append_number(out_, static_cast<int>(colour));
    }
  }

  std::string& out_;
  ColourMode mode_;
  CellColour foreground_;
  CellColour background_;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
};

// Appends the status line, placed and cut to its width. Its colours are the
// terminal's own, so the cells' colours are no longer known afterwards.
void append_status(const TerminalLayout& layout, const std::string& status, TerminalShown& shown,
                   std::string& out) {
  place_cursor(out, layout.status_row, 0);
  out += STATUS_COLOURS;
  const std::string text = status_line_text(status, layout.status_columns);
  out += text;
  // A line written to its last column needs no clearing, and ESC[K there
  // would clear the last character, where the cursor stays.
  std::size_t characters = 0;
  for (const char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  if (characters < static_cast<std::size_t>(layout.status_columns)) out += CLEAR_TO_END_OF_LINE;
  shown.foreground = NO_COLOUR;
  shown.background = NO_COLOUR;
  shown.status = status;
  shown.status_known = true;
}

bool status_needs_drawing(const TerminalLayout& layout, const std::string& status,
                          const TerminalShown& shown) {
  return layout.status_row >= 0 && (!shown.status_known || shown.status != status);
}

TerminalLayout layout_for(int columns, int picture_rows, int picture_width, int picture_height,
                          PictureShape shape) {
  const PictureFit fit = fit_picture(columns, picture_rows, shape);
  TerminalLayout layout;
  layout.cells = picture_cells(fit);
  layout.picture_width = picture_width;
  layout.picture_height = picture_height;
  layout.samples.reserve(static_cast<std::size_t>(layout.cells.columns) *
                         static_cast<std::size_t>(layout.cells.rows));
  for (int row = 0; row < layout.cells.rows; ++row) {
    for (int column = 0; column < layout.cells.columns; ++column) {
      layout.samples.push_back(cell_samples(fit, layout.cells.first_column + column,
                                            layout.cells.first_row + row, picture_width, picture_height));
    }
  }
  return layout;
}

}  // namespace

TerminalLayout terminal_layout(int columns, int rows) {
  return layout_for(columns, rows, static_cast<int>(SCREEN_WIDTH), static_cast<int>(SCREEN_HEIGHT), {});
}

TerminalLayout terminal_layout(int columns, int rows, int picture_width, int picture_height,
                               PictureShape shape) {
  return layout_for(columns, rows, picture_width, picture_height, shape);
}

TerminalLayout terminal_view_layout(int columns, int rows, int picture_width, int picture_height,
                                    PictureShape shape) {
  if (columns < 1 || rows < 1) return layout_for(0, 0, picture_width, picture_height, shape);
  TerminalLayout layout = layout_for(columns, rows - 1, picture_width, picture_height, shape);
  layout.status_row = rows - 1;
  layout.status_columns = columns;
  return layout;
}

void terminal_frame(const TerminalLayout& layout, ColourMode mode, const base::Picture& picture,
                    const std::string& status, TerminalShown& shown, std::string& out) {
  out.clear();
  const bool redraw = !shown.known || shown.cells.size() != layout.samples.size();
  if (redraw) {
    // Nothing of the picture or the status is known to be on a screen just
    // cleared, and its foreground colour is whatever it was.
    const bool direct = mode == ColourMode::Direct24;
    out += direct ? CLEAR_BLACK_DIRECT : CLEAR_BLACK_PALETTE;
    shown.known = true;
    shown.cells.resize(layout.samples.size());
    shown.foreground = NO_COLOUR;
    shown.background = direct ? BLACK_DIRECT : BLACK_PALETTE;
    shown.status_known = false;
  }
  const std::size_t empty_length = out.size();
  CellWriter writer(out, mode, shown.foreground, shown.background);
  std::size_t index = 0;
  for (int row = 0; row < layout.cells.rows; ++row) {
    for (int column = 0; column < layout.cells.columns; ++column, ++index) {
      const CellColour top = cell_colour(sample_colour(layout.samples[index].top, picture), mode);
      const CellColour bottom = cell_colour(sample_colour(layout.samples[index].bottom, picture), mode);
      const CellColours colours = cell_colours(top, bottom);
      if (!redraw && shown.cells[index] == colours) continue;
      shown.cells[index] = colours;
      writer.move_to(layout.cells.first_row + row, layout.cells.first_column + column);
      writer.append_cell(top, bottom);
    }
  }
  shown.foreground = writer.foreground();
  shown.background = writer.background();
  if (status_needs_drawing(layout, status, shown)) append_status(layout, status, shown, out);
  if (out.size() == empty_length) out.clear();
}

void terminal_frame(const TerminalLayout& layout, ColourMode mode, const std::uint8_t* memory,
                    const std::uint32_t* palette, TerminalShown& shown, std::string& out) {
  const base::Picture picture{memory, static_cast<std::uint32_t>(SCREEN_WIDTH),
                              static_cast<std::uint32_t>(SCREEN_HEIGHT), SCREEN_WIDTH, palette};
  terminal_frame(layout, mode, picture, {}, shown, out);
}

void terminal_status(const TerminalLayout& layout, const std::string& status, TerminalShown& shown,
                     std::string& out) {
  out.clear();
  if (!shown.known || !status_needs_drawing(layout, status, shown)) return;
  append_status(layout, status, shown, out);
}

namespace {

// The length of the well-formed UTF-8 character at `at` that is no control:
// 0 for a byte that starts none (a stray continuation byte, a lead byte
// without its continuations, an overlong or surrogate form), and for
// U+0080 to U+009F, the 8-bit controls some terminals act on.
std::size_t printable_utf8_length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = at + 2; i < at + length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string status_line_text(const std::string& status, int columns) {
  std::string text;
  int characters = 0;
  for (std::size_t i = 0; i < status.size() && characters < columns; ++characters) {
    const auto byte = static_cast<unsigned char>(status[i]);
    if (byte < 0x80) {
      text += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
      ++i;
      continue;
    }
    // Only whole characters are sent: a byte of 0x80 to 0x9F outside one
    // could be taken for an 8-bit control.
    const std::size_t length = printable_utf8_length(status, i);
    if (length == 0) {
      // U+0080 to U+009F is one character, one '?'.
      const bool control = byte == 0xC2 && i + 1 < status.size() && (status[i + 1] & 0xE0) == 0x80;
      text += '?';
      i += control ? 2 : 1;
      continue;
    }
    text.append(status, i, length);
    i += length;
  }
  return text;
}

}  // namespace platform
