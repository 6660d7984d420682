/*
 * Turns the picture into terminal escape sequences, limited to what differs from the last frame.
 * terminal_layout works out the pixels behind each cell; terminal_frame averages them into two
 * colours per cell, compares these with the record in TerminalShown and hands changed cells to a
 * CellWriter. The writer chooses the character and tracks the terminal's colours, which go back
 * into TerminalShown for the next frame. The record holds only if each frame's bytes reach the
 * terminal complete and in order.
 */
#include "platform/hosts/terminal_frame.h"

#include <charconv>
#include <cstddef>

#include "platform/machine/video.h"

namespace platform {
namespace {

constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
constexpr char END_UPDATE[] = "\x1b[?2026l";
// Paints the whole screen black, the border around the picture.
constexpr char CLEAR_BLACK[] = "\x1b[48;2;0;0;0m\x1b[2J";
// Must match the background that CLEAR_BLACK sets, since the writer skips a background change it
// believes is already in force.
constexpr Rgb CLEARED_BACKGROUND = 0;
constexpr char UPPER_HALF[] = "\xe2\x96\x80";
constexpr char LOWER_HALF[] = "\xe2\x96\x84";
constexpr char FULL_BLOCK[] = "\xe2\x96\x88";

void append_number(std::string& out, int value) {
  // Fits the longest int, a sign and ten digits. to_chars writes no terminator, so the length
  // comes from result.ptr.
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

// The average colour of the pixels a half-cell covers, through the palette.
Rgb sample_colour(const HalfSample& half, const std::uint8_t* memory, const std::uint32_t* palette) {
  if (!half.in_picture) return 0;
  unsigned red = 0, green = 0, blue = 0;
  for (int y = half.y.first; y < half.y.end; ++y) {
    const std::uint8_t* row = memory + static_cast<std::size_t>(y) * SCREEN_WIDTH;
    for (int x = half.x.first; x < half.x.end; ++x) {
      // Drops the palette's top byte, which the shift by 16 below would otherwise carry into red.
      const Rgb colour = palette[row[x]] & 0xFFFFFF;
      red += colour >> 16;
      green += colour >> 8 & 0xFF;
      blue += colour & 0xFF;
    }
  }
  const unsigned count = static_cast<unsigned>((half.y.end - half.y.first) * (half.x.end - half.x.first));
  // Rounds the average to the nearest value: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2
  // instead of 1.
  const unsigned round = count / 2;
  return (red + round) / count << 16 | (green + round) / count << 8 | (blue + round) / count;
}

// Writes cells into `out`, keeping track of the terminal's colours and of the
// cursor.
class CellWriter {
 public:
  CellWriter(std::string& out, Rgb foreground, Rgb background)
      : out_(out), foreground_(foreground), background_(background) {}

  Rgb foreground() const { return foreground_; }
  Rgb background() const { return background_; }

  // Moves the cursor forward along the row when it is already there, else
  // places it.
  void move_to(int row, int column) {
    // The initial -1 forces an absolute move first. After a cell at column 10 the cursor stands at
    // 11, so column 13 on the same row is a gap of 2, and column 11 needs no bytes at all.
    if (row == cursor_row_ && column >= cursor_column_ && cursor_column_ >= 0) {
      const int gap = column - cursor_column_;
      if (gap == 1) {
        out_ += "\x1b[C";
      } else if (gap > 1) {
        out_ += "\x1b[";
        append_number(out_, gap);
        out_ += 'C';
      }
    } else {
      out_ += "\x1b[";
      // Terminal positions count from 1, the layout's from 0.
      append_number(out_, row + 1);
      out_ += ';';
      append_number(out_, column + 1);
      out_ += 'H';
    }
    cursor_row_ = row;
    // Counts on the caller printing exactly one character next, as append_cell does; otherwise
    // later relative moves would land in the wrong column.
    cursor_column_ = column + 1;
  }

  // Draws one cell with whichever character needs the fewest colour changes.
  void append_cell(Rgb top, Rgb bottom) {
    // A space shows only the background and a full block only the foreground, so a cell of one
    // colour can use whichever already matches.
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
    // Counts the colours each half block would have to change. With red foreground on blue
    // background, a cell of blue over red costs 2 as an upper block and 0 as a lower one. Ties go
    // to the upper block.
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
  void set_colours(Rgb foreground, Rgb background) {
    const bool new_foreground = foreground != foreground_;
    const bool new_background = background != background_;
    if (!new_foreground && !new_background) return;
    out_ += "\x1b[";
    if (new_foreground) {
      out_ += "38;2;";
      append_rgb(out_, foreground);
    }
    if (new_foreground && new_background) out_ += ';';
    if (new_background) {
      out_ += "48;2;";
      append_rgb(out_, background);
    }
    out_ += 'm';
    // Kept in step with the bytes just written; the cost counts and the early return above rely on
    // it.
    foreground_ = foreground;
    background_ = background;
  }

  std::string& out_;
  Rgb foreground_;
  Rgb background_;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
};

}  // namespace

TerminalLayout terminal_layout(int columns, int rows) {
  const PictureFit fit = fit_picture(columns, rows);
  TerminalLayout layout;
  layout.cells = picture_cells(fit);
  layout.samples.reserve(static_cast<std::size_t>(layout.cells.columns) *
                         static_cast<std::size_t>(layout.cells.rows));
  for (int row = 0; row < layout.cells.rows; ++row) {
    for (int column = 0; column < layout.cells.columns; ++column) {
      layout.samples.push_back(
          cell_samples(fit, layout.cells.first_column + column, layout.cells.first_row + row));
    }
  }
  return layout;
}

void terminal_frame(const TerminalLayout& layout, const std::uint8_t* memory, const std::uint32_t* palette,
                    TerminalShown& shown, std::string& out) {
  out.clear();
  out += BEGIN_UPDATE;
  const bool redraw = !shown.known || shown.cells.size() != layout.samples.size();
  if (redraw) {
    // Nothing of the picture is known to be on a screen just cleared, and its
    // foreground colour is whatever it was.
    out += CLEAR_BLACK;
    shown.known = true;
    shown.cells.resize(layout.samples.size());
    shown.foreground = NO_COLOUR;
    shown.background = CLEARED_BACKGROUND;
  }
  // Taken after the update marker and any clear, so an unchanged length at the end means that no
  // cell was written.
  const std::size_t empty_length = out.size();
  CellWriter writer(out, shown.foreground, shown.background);
  std::size_t index = 0;
  for (int row = 0; row < layout.cells.rows; ++row) {
    for (int column = 0; column < layout.cells.columns; ++column, ++index) {
      const Rgb top = sample_colour(layout.samples[index].top, memory, palette);
      const Rgb bottom = sample_colour(layout.samples[index].bottom, memory, palette);
      const CellColours colours = cell_colours(top, bottom);
      // On a redraw the stored colours may be left from another layout, so they are not compared;
      // each is overwritten as its cell is drawn.
      if (!redraw && shown.cells[index] == colours) continue;
      shown.cells[index] = colours;
      writer.move_to(layout.cells.first_row + row, layout.cells.first_column + column);
      writer.append_cell(top, bottom);
    }
  }
  shown.foreground = writer.foreground();
  shown.background = writer.background();
  if (out.size() == empty_length) {
    out.clear();
    return;
  }
  out += END_UPDATE;
}

}  // namespace platform
