// The byte-run and line-compressed loops, written once over the moves that
// put a run on the screen: LibraryMoves (display/screen.h) on every processor,
// WideMoves (display/wide_moves.h) where the processor has them.
//
// A Moves type has copy(target, source, n) and fill(target, value, n), which
// write n bytes (at most 128) at target, inside the window: the loops check
// every bound before they move.
//
// Each row is decoded in two loops. The first decodes its first packets with
// the read position and the column in registers, checking bounds once for
// the row when its longest possible packets would stay inside the loaded data
// and the window, else once a packet; the second, which checks each run as
// the format's operations do, decodes whatever is left near the end of the
// data or of the window.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "decode/frame_data.h"
#include "display/screen.h"

namespace fli {

// One run with its bounds checked: n bytes of frame data, or one byte
// repeated n times, at (x, y), cut at the end of the window.
template <class Moves>
void put_checked(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
  const std::uint8_t* source = take_bytes(n);
  const std::uint16_t offset = screen_offset(x, y);
  const std::size_t length = std::min<std::size_t>(n, SCREEN_WINDOW_BYTES - offset);
  Moves::copy(screen_window() + offset, source, length);
  note_screen_painted(length);
}

template <class Moves>
void fill_checked(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
  const std::uint8_t value = take_byte();
  const std::uint16_t offset = screen_offset(x, y);
  const std::size_t length = std::min<std::size_t>(n, SCREEN_WINDOW_BYTES - offset);
  Moves::fill(screen_window() + offset, value, length);
  note_screen_painted(length);
}

// Byte-run packets: a size of 0 to 127 repeats one value, a negative size is
// that many literal bytes. The packet count alone ends a row, so long rows
// spill into the next screen row.
template <class Moves>
void brun_packets(std::uint16_t y, std::uint16_t x, std::uint8_t packets) {
  for (std::uint8_t packet = 0; packet < packets; ++packet) {
    const auto size = static_cast<std::int8_t>(take_byte());
    if (size >= 0) {
      const auto n = static_cast<std::uint16_t>(size);
      fill_checked<Moves>(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    } else {
      const auto n = static_cast<std::uint16_t>(-size);
      put_checked<Moves>(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    }
  }
}

// Line-compressed packets: a skip, then a run. Unlike byte-run packets, a
// positive size here is a literal run and zero or less a repeat.
template <class Moves>
void lc_packets(std::uint16_t y, std::uint16_t x, std::uint8_t packets) {
  for (std::uint8_t packet = 0; packet < packets; ++packet) {
    x = static_cast<std::uint16_t>(x + take_byte());
    const auto size = static_cast<std::int8_t>(take_byte());
    if (size > 0) {
      const auto n = static_cast<std::uint16_t>(size);
      put_checked<Moves>(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    } else {
      const auto n = static_cast<std::uint16_t>(-size);
      fill_checked<Moves>(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    }
  }
}

// What one packet of each kind can take at most: bytes of data, and columns
// it moves the next run's start (so the last column its own run can reach).
struct PacketLimits {
  std::size_t bytes;
  std::size_t columns;
  // Whether a packet can pass columns without painting them; where none can,
  // the painted bytes are the columns passed and need no count of their own.
  bool skips;
};

// Byte-run packets: a size byte, then one value or up to 128 literal bytes;
// runs are up to 128 long. Decodes the packet at `in` to `target`, moves both
// past it, and returns the bytes painted.
constexpr PacketLimits BRUN_PACKET{1 + BRUN_LITERAL_MAX, BRUN_LITERAL_MAX, false};
template <class Moves>
std::size_t brun_packet(const std::uint8_t*& in, std::uint8_t*& target) {
  const auto size = static_cast<std::int8_t>(in[0]);
  if (size >= 0) {
    const auto n = static_cast<std::size_t>(size);
    Moves::fill(target, in[1], n);
    target += n;
    in += 2;
    return n;
  }
  const auto n = static_cast<std::size_t>(-size);
  Moves::copy(target, in + 1, n);
  target += n;
  in += 1 + n;
  return n;
}

// Line-compressed packets: a skip and a size byte, then one value or up to
// 127 literal bytes; repeats are up to 128 long, after a skip of up to 255.
constexpr PacketLimits LC_PACKET{2 + LC_LITERAL_MAX, LC_SKIP_MAX + LC_REPEAT_MAX, true};
template <class Moves>
std::size_t lc_packet(const std::uint8_t*& in, std::uint8_t*& target) {
  target += in[0];
  const auto size = static_cast<std::int8_t>(in[1]);
  if (size > 0) {
    const auto n = static_cast<std::size_t>(size);
    Moves::copy(target, in + 2, n);
    target += n;
    in += 2 + n;
    return n;
  }
  const auto n = static_cast<std::size_t>(-size);
  Moves::fill(target, in[2], n);
  target += n;
  in += 3;
  return n;
}

// The first packets of row y, decoded with no bound checked run by run: all of
// them when they would stay within bounds however long each was, else only
// while the next packet lies wholly inside the loaded data and cannot reach
// the end of the window. The read position and the row's column live in
// registers meanwhile; a store to the screen could otherwise alias them and
// send them through memory on every run. Returns how many packets it decoded,
// with data_pos and x moved past them. A row that ends exactly at the end of
// the window wraps x to 0, as x does there.
template <PacketLimits LIMITS, std::size_t (*DECODE_PACKET)(const std::uint8_t*&, std::uint8_t*&)>
std::uint8_t row_at_once(std::uint16_t y, std::uint8_t packets, std::uint16_t& x) {
  if (data_length < LIMITS.bytes) return 0;
  std::uint8_t* const window = screen_window();
  const std::size_t row_offset = screen_offset(0, y);
  const std::uint8_t* const last_start = frame_data + (data_length - LIMITS.bytes);
  std::uint8_t* const last_target = window + (SCREEN_WINDOW_BYTES - LIMITS.columns);
  std::uint8_t* const row = window + row_offset;

  const std::uint8_t* in = frame_data + data_pos;
  std::uint8_t* target = row;
  std::size_t painted = 0;
  std::uint8_t packet = 0;
  if (data_pos + packets * LIMITS.bytes <= data_length &&
      row_offset + packets * LIMITS.columns <= SCREEN_WINDOW_BYTES) {
    for (; packet < packets; ++packet) painted += DECODE_PACKET(in, target);
  } else {
    for (; packet < packets && in <= last_start && target <= last_target; ++packet) {
      painted += DECODE_PACKET(in, target);
    }
  }
  if (packet == 0) return 0;
  data_pos = static_cast<std::uint16_t>(in - frame_data);
  x = static_cast<std::uint16_t>(target - row);
  note_screen_painted(LIMITS.skips ? painted : static_cast<std::size_t>(target - row));
  return packet;
}

// A byte-run picture: as many rows as the picture is high, each its packet
// count and packets. ROWS_AT_ONCE false checks every run on its own: the
// reference that tests compare the faster loops with.
template <class Moves, bool ROWS_AT_ONCE = true>
void brun_rows() {
  for (std::uint16_t y = 0; y < file_header.height; ++y) {
    const std::uint8_t packets = take_byte();
    std::uint16_t x = 0;
    std::uint8_t done = 0;
    if constexpr (ROWS_AT_ONCE) done = row_at_once<BRUN_PACKET, brun_packet<Moves>>(y, packets, x);
    brun_packets<Moves>(y, x, static_cast<std::uint8_t>(packets - done));
  }
}

// A line-compressed band: its first line and line count, then each line's
// packet count and packets; ROWS_AT_ONCE as above.
template <class Moves, bool ROWS_AT_ONCE = true>
void lc_lines() {
  const std::uint16_t y0 = take_word();
  const std::uint16_t n = take_word();
  // The end of the band wraps at 16 bits, as does every line number.
  const auto y_end = static_cast<std::uint16_t>(y0 + n);
  for (std::uint16_t y = y0; y < y_end; ++y) {
    const std::uint8_t packets = take_byte();
    std::uint16_t x = 0;
    std::uint8_t done = 0;
    if constexpr (ROWS_AT_ONCE) done = row_at_once<LC_PACKET, lc_packet<Moves>>(y, packets, x);
    lc_packets<Moves>(y, x, static_cast<std::uint8_t>(packets - done));
  }
}

}  // namespace fli
