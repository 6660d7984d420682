/*
 * Turns a palette picture into sixel bytes, sending as little as the last frame allows. encode()
 * compares the picture with the previous one, renews the registers where needed, and passes either
 * the whole fit or runs of changed cell rows to append_image(). That one has append_band() write
 * the bands into body_ and mark used_, then puts the register definitions ahead of them. The band
 * buffers are sized when a whole frame is sent and reused after that, so a partial frame relies on
 * an unchanged fit. append_band() must leave bits_, first_column_ and end_column_ cleared for the
 * next band.
 */
#include "platform/terminal/sixel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/terminal/sequences.h"

namespace platform::graphics {
namespace {

constexpr int SIXEL_ROWS = 6;
constexpr char SIXEL_ZERO = 0x3F;  // a column of no pixel set
// A repeat (!n c) is shorter than the characters themselves from four on.
constexpr int SHORTEST_REPEAT = 4;
// A palette index is one byte, so this many registers give each index its own. It is also the
// number of rows in bits_.
constexpr int ALL_REGISTERS = 256;

// 24 characters hold any 64-bit number with its sign, so to_chars cannot run out of room here.
void append_number(std::string& out, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Five of c become "!5c", three become "ccc". A count of 0 appends nothing, which append_band()
// uses when a colour starts at the left edge; a negative count would turn into a huge size.
void append_run(std::string& out, char c, int count) {
  if (count >= SHORTEST_REPEAT) {
    out += '!';
    append_number(out, count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

std::uint8_t red(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
std::uint8_t green(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
std::uint8_t blue(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb); }

long long squared_distance(std::uint32_t a, std::uint32_t b) {
  const long long dr = red(a) - red(b);
  const long long dg = green(a) - green(b);
  const long long db = blue(a) - blue(b);
  return dr * dr + dg * dg + db * db;
}

struct WeightedColour {
  std::uint32_t rgb = 0;
  std::uint64_t weight = 0;
};

std::uint8_t channel(std::uint32_t rgb, int which) {
  return static_cast<std::uint8_t>(rgb >> (16 - 8 * which));
}

// The channel (0 red, 1 green, 2 blue) along which `colours` spread widest,
// and how wide.
std::pair<int, int> widest_channel(const WeightedColour* colours, std::size_t count) {
  int best = 0;
  // Starting below zero lets red win even when nothing spreads; on a tie the earlier channel
  // stays.
  int best_range = -1;
  for (int c = 0; c < 3; ++c) {
    int low = 255;
    int high = 0;
    for (std::size_t i = 0; i < count; ++i) {
      low = std::min<int>(low, channel(colours[i].rgb, c));
      high = std::max<int>(high, channel(colours[i].rgb, c));
    }
    if (high - low > best_range) {
      best_range = high - low;
      best = c;
    }
  }
  return {best, best_range};
}

// Cuts `colours` into at most `boxes_wanted` boxes, each time halving (by
// weight) the box that spreads widest along its widest channel; each box's
// weighted mean is one register.
std::vector<std::uint32_t> median_cut(std::vector<WeightedColour> colours, int boxes_wanted) {
  struct Box {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Box> boxes{{0, colours.size()}};
  while (static_cast<int>(boxes.size()) < boxes_wanted) {
    int chosen = -1;
    // Starting at 0 means a box of a single colour is never chosen. When no box spreads any more
    // the cut ends early, so fewer than `boxes_wanted` colours can come back.
    int chosen_range = 0;
    int chosen_channel = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      const auto [c, range] = widest_channel(colours.data() + boxes[b].begin, boxes[b].end - boxes[b].begin);
      if (range > chosen_range) {
        chosen = static_cast<int>(b);
        chosen_range = range;
        chosen_channel = c;
      }
    }
    if (chosen < 0) break;
    Box& box = boxes[static_cast<std::size_t>(chosen)];
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [chosen_channel](const WeightedColour& a, const WeightedColour& b) {
      return channel(a.rgb, chosen_channel) < channel(b.rgb, chosen_channel);
    });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it) total += it->weight;
    std::uint64_t running = 0;
    // The split stays inside the box, so both halves keep at least one colour. Weights 5, 1, 2
    // split after the first, as 2 * 5 reaches the total of 8; weights 1, 1, 6 never reach half
    // before the last colour and split in front of it.
    std::size_t split = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      running += colours[i].weight;
      split = i + 1;
      if (2 * running >= total) break;
    }
    // The upper half is copied and `box` shortened before push_back, which may move the vector's
    // storage and leave the reference dangling.
    const Box upper{split, box.end};
    box.end = split;
    boxes.push_back(upper);
  }
  std::vector<std::uint32_t> means;
  for (const Box& box : boxes) {
    std::uint64_t sums[3] = {0, 0, 0};
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const std::uint64_t weight = std::max<std::uint64_t>(colours[i].weight, 1);
      for (int c = 0; c < 3; ++c) sums[c] += weight * channel(colours[i].rgb, c);
      total += weight;
    }
    std::uint32_t rgb = 0;
    // Adding half the total rounds to the nearest level: a sum of 5 over weight 2 gives 3. The
    // mean cannot pass 255, so no channel spills into the next.
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | static_cast<std::uint32_t>((sums[c] + total / 2) / total);
    means.push_back(rgb);
  }
  return means;
}

}  // namespace

// Adding 127 before the division rounds to nearest: 128 gives 12927 / 255 = 50, and 255 gives 100.
int sixel_percent(std::uint8_t level) { return (level * 100 + 127) / 255; }

SixelRegisters sixel_registers(const base::Picture& picture, int register_count) {
  SixelRegisters registers;
  // Here the map is the identity and the pixels are not counted, so the result depends on the
  // palette alone.
  if (register_count >= ALL_REGISTERS) {
    registers.count = ALL_REGISTERS;
    for (int i = 0; i < ALL_REGISTERS; ++i) {
      registers.of_index[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
      registers.colour[static_cast<std::size_t>(i)] = picture.palette[i] & 0xFFFFFFu;
    }
    return registers;
  }
  register_count = std::max(register_count, 2);
  std::array<std::uint64_t, 256> pixels{};
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < picture.width; ++x) ++pixels[row[x]];
  }
  // The colours shown, each once however many indices hold it.
  std::vector<WeightedColour> colours;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == 0) continue;
    const std::uint32_t rgb = picture.palette[i] & 0xFFFFFFu;
    // Indices of equal colour are merged with their weights added; kept apart, they could fall
    // into two boxes and spend two registers on one colour.
    const auto same =
        std::find_if(colours.begin(), colours.end(), [rgb](const WeightedColour& c) { return c.rgb == rgb; });
    if (same != colours.end()) {
      same->weight += pixels[i];
    } else {
      colours.push_back({rgb, pixels[i]});
    }
  }
  // A picture without pixels still needs one colour, since the mean of an empty box would divide
  // by zero.
  if (colours.empty()) colours.push_back({picture.palette[0] & 0xFFFFFFu, 1});
  const std::vector<std::uint32_t> chosen = median_cut(std::move(colours), register_count);
  registers.count = static_cast<int>(chosen.size());
  std::copy(chosen.begin(), chosen.end(), registers.colour.begin());
  // Indices the picture does not show are mapped too: encode() keeps these registers while the
  // palette stays the same, and a later frame may use such an index. A tie goes to the lower
  // register.
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t rgb = picture.palette[i] & 0xFFFFFFu;
    std::size_t best = 0;
    for (std::size_t r = 1; r < chosen.size(); ++r) {
      if (squared_distance(rgb, chosen[r]) < squared_distance(rgb, chosen[best])) best = r;
    }
    registers.of_index[i] = static_cast<std::uint8_t>(best);
  }
  return registers;
}

SixelEncoder::SixelEncoder(int register_count) : register_count_(std::max(register_count, 2)) {
  // INT_MAX here and 0 in end_column_ mark a register as unused in the current band, so min and
  // max work from the first run on.
  first_column_.fill(INT_MAX);
}

void SixelEncoder::reset() {
  shown_ = false;
  changes_.reset();
}

void SixelEncoder::encode(const base::Picture& picture, const PixelFit& fit, std::string& out) {
  out.clear();
  // Returns before the comparison, so what the encoder remembers of the last frame is left alone.
  if (fit.empty() || picture.width == 0 || picture.height == 0) return;
  const bool known = changes_.compare(picture);
  bool whole = !shown_ || !known || !(fit == fit_);
  if (register_count_ >= ALL_REGISTERS) {
    // Register i is palette colour i: a new colour shows where the comparison
    // found changed pixels, and is defined again in the images sent for them.
    if (whole || changes_.palette_changed()) registers_ = sixel_registers(picture, register_count_);
  } else if (whole || changes_.palette_changed()) {
    // Fewer registers: the cut follows the palette, and where it moves, every
    // band must be drawn with the new registers.
    SixelRegisters registers = sixel_registers(picture, register_count_);
    if (registers.count != registers_.count || registers.of_index != registers_.of_index ||
        registers.colour != registers_.colour) {
      whole = true;
    }
    registers_ = registers;
  }
  if (whole) {
    fit_ = fit;
    shown_ = true;
    // One byte for each register and target column: a width of 640 takes 256 * 640 = 163840 bytes,
    // and the six register rows below take 3840.
    bits_.assign(ALL_REGISTERS * static_cast<std::size_t>(fit.width), 0);
    band_registers_.assign(SIXEL_ROWS * static_cast<std::size_t>(fit.width), 0);
    append_image(picture, fit, 0, fit.cell_rows(), out);
    return;
  }
  // The cell rows holding a target row whose source row changed.
  const int cell_rows = fit.cell_rows();
  changed_cell_rows_.assign(static_cast<std::size_t>(cell_rows), 0);
  const std::vector<std::uint8_t>& changed = changes_.changed_rows();
  for (int t = 0; t < fit.height; ++t) {
    // An enlarged source row can mark several cell rows, and one that no target row shows marks
    // none. With offset_y 5 and cells 16 pixels tall, target row 10 lies in cell row 0 and row 11
    // in cell row 1.
    if (changed[fit.source_row[static_cast<std::size_t>(t)]]) {
      changed_cell_rows_[static_cast<std::size_t>((fit.offset_y + t) / fit.cell_height)] = 1;
    }
  }
  // Neighbouring changed rows share one image: flags 0, 1, 1, 0, 1 give rows 1 to 2 and then row
  // 4.
  for (int first = 0; first < cell_rows;) {
    if (!changed_cell_rows_[static_cast<std::size_t>(first)]) {
      ++first;
      continue;
    }
    int end = first + 1;
    while (end < cell_rows && changed_cell_rows_[static_cast<std::size_t>(end)]) ++end;
    append_image(picture, fit, first, end, out);
    first = end;
  }
}

void SixelEncoder::append_image(const base::Picture& picture, const PixelFit& fit, int first, int end,
                                std::string& out) {
  // Pixel rows of the image, counted from the top of the fit's first cell row.
  const int top = first * fit.cell_height;
  // The last image stops at the picture's lower edge: with 16-pixel cells, offset_y 4 and height
  // 40, cell row 2 covers pixel rows 32 to 43, two bands.
  const int bottom = std::min(end * fit.cell_height, fit.offset_y + fit.height);
  if (bottom <= top) return;
  out += sequences::CSI;
  // Cursor positions count from 1, the fit's cells from 0.
  append_number(out, fit.first_row + first + 1);
  out += ';';
  append_number(out, fit.first_column + 1);
  out += 'H';
  out += sequences::SIXEL_START;
  out += "0;1;0q\"1;1;";
  // The image begins at the cell's left edge, so its width includes the unset columns before the
  // picture.
  append_number(out, fit.offset_x + fit.width);
  out += ';';
  append_number(out, bottom - top);
  // xterm takes only the definitions made before the image's first pixels
  // (one made later leaves that register in its default colour), so the bands
  // are worked out first, then the registers they use are defined ahead of them.
  used_.fill(false);
  body_.clear();
  for (int band = top; band < bottom; band += SIXEL_ROWS) {
    if (band != top) body_ += '-';
    // Bands are counted from the image's top, so the first can begin above the picture: offset_y 4
    // passes -4, and its rows 4 and 5 show target rows 0 and 1.
    append_band(picture, fit, band - fit.offset_y, std::min(SIXEL_ROWS, bottom - band), body_);
  }
  for (std::size_t r = 0; r < used_.size(); ++r) {
    if (!used_[r]) continue;
    const std::uint32_t rgb = registers_.colour[r];
    out += '#';
    append_number(out, static_cast<long long>(r));
    out += ";2;";
    append_number(out, sixel_percent(red(rgb)));
    out += ';';
    append_number(out, sixel_percent(green(rgb)));
    out += ';';
    append_number(out, sixel_percent(blue(rgb)));
  }
  out += body_;
  out += sequences::STRING_TERMINATOR;
}

// Works in two passes: the rows are first turned into registers, bits and column extents, then the
// registers found are written out in rising order.
void SixelEncoder::append_band(const base::Picture& picture, const PixelFit& fit, int top_target_row,
                               int rows, std::string& out) {
  const std::size_t width = static_cast<std::size_t>(fit.width);
  const std::uint32_t* columns = fit.source_column.data();
  for (int k = 0; k < rows; ++k) {
    const int t = top_target_row + k;
    if (t < 0 || t >= fit.height) continue;  // above the picture, in its first cell: left as it is
    std::uint8_t* registers = band_registers_.data() + static_cast<std::size_t>(k) * width;
    const std::uint32_t source_row = fit.source_row[static_cast<std::size_t>(t)];
    // An enlarged picture repeats source rows, so the row above is copied instead of mapped again.
    // k > 0 keeps the copy inside this band's buffer, and t > 0 means the row above was filled.
    if (k > 0 && t > 0 && fit.source_row[static_cast<std::size_t>(t - 1)] == source_row) {
      std::memcpy(registers, registers - width, width);
    } else {
      const std::uint8_t* source = picture.row(source_row);
      for (std::size_t x = 0; x < width; ++x) registers[x] = registers_.of_index[source[columns[x]]];
    }
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    // Runs of one register fill its bits and its extent at once.
    for (std::size_t x = 0; x < width;) {
      const std::uint8_t r = registers[x];
      std::size_t run_end = x + 1;
      while (run_end < width && registers[run_end] == r) ++run_end;
      std::uint8_t* bits = bits_.data() + r * width;
      for (std::size_t i = x; i < run_end; ++i) bits[i] |= bit;
      first_column_[r] = std::min(first_column_[r], static_cast<int>(x));
      end_column_[r] = std::max(end_column_[r], static_cast<int>(run_end));
      x = run_end;
    }
  }
  bool first_colour = true;
  for (int r = 0; r < ALL_REGISTERS; ++r) {
    if (end_column_[static_cast<std::size_t>(r)] == 0) continue;
    const std::size_t ru = static_cast<std::size_t>(r);
    // The return to the left edge goes between colours, so none stands before the first.
    if (!first_colour) out += '$';
    first_colour = false;
    out += '#';
    append_number(out, r);
    used_[ru] = true;
    const int first = first_column_[ru];
    const int end = end_column_[ru];
    // Empty columns lead up to the colour's first pixel; nothing is written after its last.
    append_run(out, SIXEL_ZERO, fit.offset_x + first);
    std::uint8_t* bits = bits_.data() + ru * width;
    for (int x = first; x < end;) {
      const std::uint8_t b = bits[x];
      int run_end = x + 1;
      while (run_end < end && bits[run_end] == b) ++run_end;
      // Six bits reach 63 at most, so the character lies between 0x3F and 0x7E. Rows 0 and 2 set
      // over ten columns give b = 5, written "!10D".
      append_run(out, static_cast<char>(SIXEL_ZERO + b), run_end - x);
      x = run_end;
    }
    // Clearing just the extent that was written readies the buffer for the next band without
    // wiping all registers.
    std::memset(bits + first, 0, static_cast<std::size_t>(end - first));
    first_column_[ru] = INT_MAX;
    end_column_[ru] = 0;
  }
}

}  // namespace platform::graphics
