// The byte-run and line-compressed loops, written once over the moves that
// put their runs on the screen: the C library's (LibraryRuns, library_runs.h) or
// masked vector stores where the processor has them (wide_runs.cpp).
//
// A Runs type has put(x, y, n), which takes n bytes of frame data and copies
// them to the screen at (x, y), and fill(x, y, n), which takes one byte and
// repeats it n times there. n is at most 128 in both loops.
//
// Each loop is split at the packets of one row, so that a faster loop can
// decode the start of a row and leave the rest to these.
//
// Templates only: wide_runs.cpp compiles this file for AVX-512, and an inline
// function that is not a template would leave the linker a copy for such
// processors to give every caller.
#pragma once

#include <cstdint>

#include "fli/frame_data.h"

namespace fli {

// Byte-run packets: a size of 0 to 127 repeats one value, a negative size is
// that many literal bytes. The packet count alone ends a row, so long rows
// spill into the next screen row.
template <class Runs>
void brun_packets(std::uint16_t y, std::uint16_t x, std::uint8_t packets) {
  for (std::uint8_t packet = 0; packet < packets; ++packet) {
    const auto size = static_cast<std::int8_t>(take_byte());
    if (size >= 0) {
      const auto n = static_cast<std::uint16_t>(size);
      Runs::fill(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    } else {
      const auto n = static_cast<std::uint16_t>(-size);
      Runs::put(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    }
  }
}

// As many rows as the picture is high, each its packet count and packets;
// row(y, packets) decodes the packets.
template <class Row>
void for_each_brun_row(Row row) {
  for (std::uint16_t y = 0; y < file_header.height; ++y) row(y, take_byte());
}

template <class Runs>
void brun_rows() {
  for_each_brun_row([](std::uint16_t y, std::uint8_t packets) { brun_packets<Runs>(y, 0, packets); });
}

// Line-compressed packets: a skip, then a run. Unlike byte-run packets, a
// positive size here is a literal run and zero or less a repeat.
template <class Runs>
void lc_packets(std::uint16_t y, std::uint16_t x, std::uint8_t packets) {
  for (std::uint8_t packet = 0; packet < packets; ++packet) {
    x = static_cast<std::uint16_t>(x + take_byte());
    const auto size = static_cast<std::int8_t>(take_byte());
    if (size > 0) {
      const auto n = static_cast<std::uint16_t>(size);
      Runs::put(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    } else {
      const auto n = static_cast<std::uint16_t>(-size);
      Runs::fill(x, y, n);
      x = static_cast<std::uint16_t>(x + n);
    }
  }
}

// A band of lines: its first line and line count, then each line's packet
// count and packets; line(y, packets) decodes the packets.
template <class Line>
void for_each_lc_line(Line line) {
  const std::uint16_t y0 = take_word();
  const std::uint16_t n = take_word();
  // The end of the band wraps at 16 bits, as does every line number.
  const auto y_end = static_cast<std::uint16_t>(y0 + n);
  for (std::uint16_t y = y0; y < y_end; ++y) line(y, take_byte());
}

template <class Runs>
void lc_lines() {
  for_each_lc_line([](std::uint16_t y, std::uint8_t packets) { lc_packets<Runs>(y, 0, packets); });
}

}  // namespace fli
