// Runs as the C library's memcpy and memset, through put_run and fill_run:
// the moves of run_loops.h on every processor.
#pragma once

#include <cstdint>

#include "fli/frame_data.h"

namespace fli {

struct LibraryRuns {
  static void put(std::uint16_t x, std::uint16_t y, std::uint16_t n) { put_run(x, y, n); }
  static void fill(std::uint16_t x, std::uint16_t y, std::uint16_t n) { fill_run(x, y, n); }
};

}  // namespace fli
