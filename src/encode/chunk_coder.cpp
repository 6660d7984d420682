#include "encode/chunk_coder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "encode/changed_band.h"
#include "fli/records.h"

namespace fli::encode {
namespace {

using writer::operator+=;

constexpr std::size_t W = PICTURE_WIDTH;
constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max() / 4;

// What a step of a row's coding does.
enum StepKind : std::uint8_t { ORIGIN, FILL, LITERAL, REPEAT, SKIP };

struct Step {
  std::uint16_t from = 0;
  std::uint8_t from_parity = 0;
  StepKind kind = ORIGIN;
};

// For each column 0..320 and each parity of the packet bytes so far: the
// least bytes that reach it, and the step that did.
struct Table {
  std::array<std::array<std::uint32_t, 2>, W + 1> bytes;
  std::array<std::array<Step, 2>, W + 1> steps;

  void clear() {
    for (auto& b : bytes) b = {NONE, NONE};
  }
  void offer(std::size_t column, unsigned parity, std::uint32_t cost, Step step) {
    if (cost < bytes[column][parity]) {
      bytes[column][parity] = cost;
      steps[column][parity] = step;
    }
  }
};

// The best row coding of each parity and the column where it ends.
struct RowPlan {
  std::array<std::uint32_t, 2> bytes{NONE, NONE};
  std::array<std::uint16_t, 2> end{};
};

// Literal packets cost one byte a pixel plus a fixed header, so the cheapest
// literal ending at column x starts where (bytes so far - column) is least,
// among the starts no more than a packet's length back. Starts are kept in
// two classes by (parity ^ column parity), since that decides the parity
// after the literal. A queue of rising keys gives each least in constant
// time.
class LeastStart {
 public:
  void clear() { head_ = tail_ = 0; }
  void push(std::int32_t key, std::uint16_t column, std::uint8_t parity) {
    while (tail_ > head_ && entries_[tail_ - 1].key >= key) --tail_;
    entries_[tail_++] = {key, column, parity};
  }
  // The least entry at or after column `first`, or null.
  const auto* least_from(std::size_t first) {
    while (head_ < tail_ && entries_[head_].column < first) ++head_;
    return head_ < tail_ ? &entries_[head_] : nullptr;
  }

 private:
  struct Entry {
    std::int32_t key;
    std::uint16_t column;
    std::uint8_t parity;
  };
  std::array<Entry, W + 1> entries_;
  std::size_t head_ = 0, tail_ = 0;
};

// Length of the run of equal values starting at each column, to the row's end.
void runs_of(const std::uint8_t* row, std::array<std::uint16_t, W>& run) {
  run[W - 1] = 1;
  for (std::size_t x = W - 1; x-- > 0;) {
    run[x] = static_cast<std::uint16_t>(row[x] == row[x + 1] ? run[x + 1] + 1 : 1);
  }
}

// The least packet bytes of a byte-run row of each parity. Packets: a fill of
// 1..127 equal pixels (2 bytes) or a literal of 1..128 pixels (1 + n bytes).
// A fill is only ever made as long as its run (up to 127): a shorter one
// could give its pixels to the packet after it for no more bytes.
RowPlan plan_brun_row(const std::uint8_t* row, Table& table) {
  std::array<std::uint16_t, W> run;
  runs_of(row, run);
  table.clear();
  table.bytes[0][0] = 0;
  LeastStart starts[2];
  for (LeastStart& s : starts) s.clear();
  for (std::size_t x = 0;; ++x) {
    if (x > 0) {
      const std::size_t first = x > BRUN_LITERAL_MAX ? x - BRUN_LITERAL_MAX : 0;
      for (unsigned c = 0; c < 2; ++c) {
        if (const auto* s = starts[c].least_from(first)) {
          table.offer(x, c ^ 1u ^ (x & 1u),
                      static_cast<std::uint32_t>(s->key + 1 + static_cast<std::int32_t>(x)),
                      {s->column, s->parity, LITERAL});
        }
      }
    }
    if (x == W) break;
    for (unsigned q = 0; q < 2; ++q) {
      const std::uint32_t bytes = table.bytes[x][q];
      if (bytes == NONE) continue;
      starts[q ^ (x & 1u)].push(static_cast<std::int32_t>(bytes) - static_cast<std::int32_t>(x),
                                static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(q));
      const std::size_t n = std::min<std::size_t>(run[x], BRUN_FILL_MAX);
      table.offer(x + n, q, bytes + 2, {static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(q), FILL});
    }
  }
  RowPlan plan;
  plan.bytes = table.bytes[W];
  plan.end = {W, W};
  return plan;
}

writer::BrunPacket brun_packet(const std::uint8_t* row, std::size_t from, std::size_t to, StepKind kind) {
  if (kind == FILL) return {static_cast<int>(to - from), {row[from]}};
  return {-static_cast<int>(to - from), std::vector<std::uint8_t>(row + from, row + to)};
}

std::vector<writer::BrunPacket> brun_row_packets(const std::uint8_t* row, const Table& table,
                                                 unsigned parity) {
  std::vector<writer::BrunPacket> packets;
  std::size_t x = W;
  while (x > 0) {
    const Step step = table.steps[x][parity];
    packets.push_back(brun_packet(row, step.from, x, step.kind));
    x = step.from;
    parity = step.from_parity;
  }
  std::reverse(packets.begin(), packets.end());
  return packets;
}

// The least packet bytes of a line of a line-compressed delta, of each
// parity. A packet skips 0..255 unchanged pixels, then writes a literal of
// 1..127 pixels (2 + n bytes) or repeats one value 1..128 times (3 bytes).
// A stretch of more than 255 unchanged pixels is passed by a skip of 255 and
// a packet that writes the unchanged pixels it covers again: a packet of no
// pixels would be read differently by different readers. `ends` holds the codings that end a packet at a
// column, `starts` those whose next packet begins there. A packet begins at the next changed pixel, or one
// column earlier, which can turn the parity for a byte or two; a repeat runs as long as its value does (up to
// 128).
RowPlan plan_lc_line(const std::uint8_t* before, const std::uint8_t* after, Table& ends, Table& starts) {
  std::array<std::uint16_t, W + 1> next_change;
  next_change[W] = W;
  for (std::size_t x = W; x-- > 0;) {
    next_change[x] = before[x] != after[x] ? static_cast<std::uint16_t>(x) : next_change[x + 1];
  }
  std::array<std::uint16_t, W> run;
  runs_of(after, run);
  ends.clear();
  starts.clear();
  ends.bytes[0][0] = 0;
  LeastStart literal_starts[2];
  for (LeastStart& s : literal_starts) s.clear();
  RowPlan plan;
  for (std::size_t x = 0;; ++x) {
    if (x > 0) {
      const std::size_t first = x > LC_LITERAL_MAX ? x - LC_LITERAL_MAX : 0;
      for (unsigned c = 0; c < 2; ++c) {
        if (const auto* s = literal_starts[c].least_from(first)) {
          ends.offer(x, c ^ (x & 1u), static_cast<std::uint32_t>(s->key + 2 + static_cast<std::int32_t>(x)),
                     {s->column, s->parity, LITERAL});
        }
      }
    }
    for (unsigned p = 0; p < 2; ++p) {
      const std::uint32_t bytes = ends.bytes[x][p];
      if (bytes == NONE) continue;
      const std::size_t change = next_change[x];
      if (change == W) {
        // Nothing changes from here on: the line may end.
        if (bytes < plan.bytes[p]) {
          plan.bytes[p] = bytes;
          plan.end[p] = static_cast<std::uint16_t>(x);
        }
        continue;
      }
      const Step skip{static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(p), SKIP};
      const std::size_t start = std::min(change, x + LC_SKIP_MAX);
      starts.offer(start, p, bytes, skip);
      if (start > x) starts.offer(start - 1, p, bytes, skip);
    }
    if (x == W) break;
    for (unsigned q = 0; q < 2; ++q) {
      const std::uint32_t bytes = starts.bytes[x][q];
      if (bytes == NONE) continue;
      literal_starts[q ^ (x & 1u)].push(static_cast<std::int32_t>(bytes) - static_cast<std::int32_t>(x),
                                        static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(q));
      const std::size_t n = std::min<std::size_t>(run[x], LC_REPEAT_MAX);
      ends.offer(x + n, q ^ 1u, bytes + 3,
                 {static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(q), REPEAT});
    }
  }
  return plan;
}

writer::LcLine lc_line_packets(const std::uint8_t* after, const Table& ends, const Table& starts,
                               std::size_t x, unsigned parity) {
  writer::LcLine packets;
  while (x > 0 || parity != 0) {
    const Step end = ends.steps[x][parity];
    const std::size_t start = end.from;
    if (end.kind == LITERAL) {
      packets.push_back(
          {0, static_cast<int>(x - start), std::vector<std::uint8_t>(after + start, after + x)});
    } else {
      packets.push_back({0, -static_cast<int>(x - start), {after[start]}});
    }
    const Step skip = starts.steps[start][end.from_parity];
    packets.back().skip = static_cast<std::uint8_t>(start - skip.from);
    x = skip.from;
    parity = skip.from_parity;
  }
  std::reverse(packets.begin(), packets.end());
  return packets;
}

// Chooses a parity for each row so that the rows' packet bytes add up to an
// even number, at the least cost: each row's cheaper parity, then, if the
// sum is odd, the one row that turns it for the least. Returns the total, or
// NONE when no row can turn it.
std::uint32_t choose_even(const std::vector<RowPlan>& rows, std::vector<std::uint8_t>& parity) {
  parity.assign(rows.size(), 0);
  std::uint32_t total = 0;
  unsigned sum_parity = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    parity[i] = rows[i].bytes[1] < rows[i].bytes[0] ? 1 : 0;
    total += rows[i].bytes[parity[i]];
    sum_parity ^= parity[i];
  }
  if (sum_parity == 0) return total;
  std::uint32_t least_turn = NONE;
  std::size_t turned = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint32_t other = rows[i].bytes[parity[i] ^ 1u];
    if (other == NONE) continue;
    const std::uint32_t turn = other - rows[i].bytes[parity[i]];
    if (turn < least_turn) {
      least_turn = turn;
      turned = i;
    }
  }
  if (turned == rows.size()) return NONE;
  parity[turned] ^= 1u;
  return total + least_turn;
}

const std::uint8_t* entry(const Palette& palette, std::size_t index) { return palette.data() + index * 3; }

bool same_entry(const Palette& a, const Palette& b, std::size_t index) {
  return std::equal(entry(a, index), entry(a, index) + 3, entry(b, index));
}

}  // namespace

Palette six_bit_palette(const std::uint32_t* colours) {
  Palette palette;
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    palette[i * 3] = static_cast<std::uint8_t>(colours[i] >> 18 & FLI_COLOR_MAX);
    palette[i * 3 + 1] = static_cast<std::uint8_t>(colours[i] >> 10 & FLI_COLOR_MAX);
    palette[i * 3 + 2] = static_cast<std::uint8_t>(colours[i] >> 2 & FLI_COLOR_MAX);
  }
  return palette;
}

writer::Bytes whole_palette_payload(const Palette& palette) {
  return writer::color_payload({{0, std::vector<std::uint8_t>(palette.begin(), palette.end())}});
}

writer::Bytes palette_change_payload(const Palette& before, const Palette& after) {
  // Runs of changed entries, [first, end).
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
    if (same_entry(before, after, i)) continue;
    ++changed;
    if (!runs.empty() && runs.back().second == i) {
      runs.back().second = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }
  if (runs.empty()) return {};
  // Each packet costs 2 bytes and 3 a colour, so the chunk is even exactly
  // when the colours are even in number. Joining two runs across one
  // unchanged entry adds 3 bytes and saves 2; lengthening a run adds 3.
  if (changed % 2 == 1) {
    const auto gap = std::adjacent_find(runs.begin(), runs.end(),
                                        [](const auto& a, const auto& b) { return b.first == a.second + 1; });
    if (gap != runs.end()) {
      gap->second = std::next(gap)->second;
      runs.erase(std::next(gap));
    } else if (runs.front().second < PALETTE_ENTRIES) {
      ++runs.front().second;  // the next run, if any, begins two entries on or more
    } else {
      --runs.front().first;  // the only run: fewer than 256 entries up to the last
    }
  }
  std::vector<writer::ColorPacket> packets;
  std::size_t next = 0;
  for (const auto& [first, end] : runs) {
    packets.push_back({static_cast<std::uint8_t>(first - next),
                       std::vector<std::uint8_t>(entry(after, first), entry(after, end))});
    next = end;
  }
  return writer::color_payload(packets);
}

struct PictureCoder::Plans {
  std::vector<std::uint8_t> picture;  // the byte-run plan's picture
  std::vector<RowPlan> brun_rows;
  // The tables of every row, in one block: a coder is made for each file,
  // and one block is what the allocator keeps for the next coder rather
  // than give back to the system (three blocks of a third each were given
  // back and faulted in again for every file).
  std::vector<Table> tables;
  std::span<Table> brun_tables;
  std::vector<std::uint8_t> brun_parity;

  std::vector<std::uint8_t> after;  // the line delta's picture
  std::size_t first_line = 0;
  std::vector<RowPlan> lc_rows;  // for each line of the band
  std::span<Table> lc_ends, lc_starts;
  std::vector<std::uint8_t> lc_parity;
  // A line of no change added to the band to make the chunk even.
  enum { NO_LINE, ABOVE, BELOW } added_line = NO_LINE;
};

PictureCoder::PictureCoder() : plans_(std::make_unique<Plans>()) {
  Plans& p = *plans_;
  p.tables.resize(3 * PICTURE_HEIGHT);
  p.brun_tables = std::span(p.tables).first(PICTURE_HEIGHT);
  p.lc_ends = std::span(p.tables).subspan(PICTURE_HEIGHT, PICTURE_HEIGHT);
  p.lc_starts = std::span(p.tables).subspan(2 * PICTURE_HEIGHT, PICTURE_HEIGHT);
}

PictureCoder::~PictureCoder() = default;

std::size_t PictureCoder::plan_byte_run(Pixels picture) {
  Plans& p = *plans_;
  p.picture.assign(picture.begin(), picture.end());
  p.brun_rows.resize(PICTURE_HEIGHT);
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    p.brun_rows[y] = plan_brun_row(p.picture.data() + y * W, p.brun_tables[y]);
  }
  // The picture is 200 rows of a packet count and packets: the counts add an
  // even number of bytes. Every row has codings of both parities (a literal
  // of two pixels turns it), so an even total always exists.
  const std::uint32_t packet_bytes = choose_even(p.brun_rows, p.brun_parity);
  return CHUNK_HEADER_BYTES + PICTURE_HEIGHT + packet_bytes;
}

writer::Bytes PictureCoder::byte_run_payload() const {
  const Plans& p = *plans_;
  writer::Bytes payload;
  for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y) {
    const auto packets = brun_row_packets(p.picture.data() + y * W, p.brun_tables[y], p.brun_parity[y]);
    if (packets.size() > LINE_PACKETS_MAX) throw std::logic_error("byte-run row of more than 255 packets");
    payload += writer::brun_row(packets);
  }
  return payload;
}

std::size_t PictureCoder::plan_line_delta(Pixels before, Pixels after) {
  Plans& p = *plans_;
  p.lc_rows.clear();
  const std::optional<LineBand> band = changed_band(before, after, W, PICTURE_HEIGHT);
  if (!band) return 0;
  const std::size_t first = band->first, last = band->last;
  p.after.assign(after.begin(), after.end());
  for (std::size_t y = first; y <= last; ++y) {
    const std::size_t i = y - first;
    p.lc_rows.push_back(
        plan_lc_line(before.data() + y * W, after.data() + y * W, p.lc_ends[i], p.lc_starts[i]));
  }
  // Each line costs its packet count byte too, so a line of b packet bytes
  // costs b + 1. A line of no change (one byte) added above or below the
  // band turns the total's parity as well.
  std::vector<RowPlan> lines;
  for (const RowPlan& row : p.lc_rows) {
    RowPlan line;
    for (unsigned q = 0; q < 2; ++q) line.bytes[q ^ 1u] = row.bytes[q] == NONE ? NONE : row.bytes[q] + 1;
    lines.push_back(line);
  }
  const bool room = first > 0 || last + 1 < PICTURE_HEIGHT;
  RowPlan added;  // none (0 bytes) or one line (1 byte)
  added.bytes = {0, room ? 1 : NONE};
  lines.push_back(added);
  std::vector<std::uint8_t> parity;
  const std::uint32_t line_bytes = choose_even(lines, parity);
  if (line_bytes == NONE) {
    p.lc_rows.clear();
    return 0;
  }
  p.lc_parity.clear();
  for (std::size_t i = 0; i < p.lc_rows.size(); ++i) p.lc_parity.push_back(parity[i] ^ 1u);
  p.first_line = first;
  p.added_line = parity.back() == 0          ? Plans::NO_LINE
                 : last + 1 < PICTURE_HEIGHT ? Plans::BELOW
                                             : Plans::ABOVE;
  return CHUNK_HEADER_BYTES + 4 + line_bytes;
}

writer::Bytes PictureCoder::line_delta_payload() const {
  const Plans& p = *plans_;
  std::vector<writer::LcLine> lines;
  if (p.added_line == Plans::ABOVE) lines.emplace_back();
  for (std::size_t i = 0; i < p.lc_rows.size(); ++i) {
    const unsigned parity = p.lc_parity[i];
    const std::size_t y = p.first_line + i;
    lines.push_back(lc_line_packets(p.after.data() + y * W, p.lc_ends[i], p.lc_starts[i],
                                    p.lc_rows[i].end[parity], parity));
    if (lines.back().size() > LINE_PACKETS_MAX) throw std::logic_error("line of more than 255 packets");
  }
  if (p.added_line == Plans::BELOW) lines.emplace_back();
  const std::size_t first = p.added_line == Plans::ABOVE ? p.first_line - 1 : p.first_line;
  return writer::lc_payload(static_cast<std::uint16_t>(first), lines);
}

}  // namespace fli::encode
