#include "decode/wide_runs.h"

#include <cstddef>
#include <cstdint>

#include "decode/decoders.h"
#include "fli/frame_data.h"

#if defined(__x86_64__)

#include "display/masked_moves.h"

// Everything defined below here is compiled for AVX-512BW and BMI2, the loops
// of run_loops.h included, so that the masked moves are taken into them. The
// headers above are included first so that their inline functions stay
// compiled for every processor: other files share them, and the linker keeps
// one copy of each for all callers, which may be this file's.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512bw,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512bw,bmi2")
#endif

#include "decode/run_loops.h"

namespace fli {
namespace {

// Runs with every bound checked, as put_run and fill_run check them.
struct MaskedRuns {
  static void put(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
    screen_copy_masked(x, y, n, take_bytes(n));
  }
  static void fill(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
    screen_fill_masked(x, y, n, take_byte());
  }
};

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
constexpr PacketLimits BRUN_PACKET{1 + 128, 128, false};
[[gnu::always_inline]] inline std::size_t brun_packet(const std::uint8_t*& in, std::uint8_t*& target) {
  const auto size = static_cast<std::int8_t>(in[0]);
  if (size >= 0) {
    const auto n = static_cast<std::size_t>(size);
    masked_fill(target, in[1], n);
    target += n;
    in += 2;
    return n;
  }
  const auto n = static_cast<std::size_t>(-size);
  masked_copy(target, in + 1, n);
  target += n;
  in += 1 + n;
  return n;
}

// Line-compressed packets: a skip and a size byte, then one value or up to
// 127 literal bytes; repeats are up to 128 long, after a skip of up to 255.
constexpr PacketLimits LC_PACKET{2 + 127, 255 + 128, true};
[[gnu::always_inline]] inline std::size_t lc_packet(const std::uint8_t*& in, std::uint8_t*& target) {
  target += in[0];
  const auto size = static_cast<std::int8_t>(in[1]);
  if (size > 0) {
    const auto n = static_cast<std::size_t>(size);
    masked_copy(target, in + 2, n);
    target += n;
    in += 2 + n;
    return n;
  }
  const auto n = static_cast<std::size_t>(-size);
  masked_fill(target, in[2], n);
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
// with data_pos and x moved past them; run_loops.h decodes the rest. A row
// that ends exactly at the end of the window wraps x to 0, as x does there.
template <PacketLimits LIMITS, auto DECODE_PACKET>
std::uint8_t unchecked_packets(std::uint16_t y, std::uint8_t packets, std::uint16_t& x) {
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

}  // namespace

void decode_brun_wide() {
  for_each_brun_row([](std::uint16_t y, std::uint8_t packets) {
    std::uint16_t x = 0;
    const std::uint8_t done = unchecked_packets<BRUN_PACKET, brun_packet>(y, packets, x);
    brun_packets<MaskedRuns>(y, x, static_cast<std::uint8_t>(packets - done));
  });
}

void decode_lc_wide() {
  for_each_lc_line([](std::uint16_t y, std::uint8_t packets) {
    std::uint16_t x = 0;
    const std::uint8_t done = unchecked_packets<LC_PACKET, lc_packet>(y, packets, x);
    lc_packets<MaskedRuns>(y, x, static_cast<std::uint8_t>(packets - done));
  });
}

}  // namespace fli

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace fli {

bool wide_runs_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
}

}  // namespace fli

#else

#include "decode/library_runs.h"
#include "decode/run_loops.h"

namespace fli {

bool wide_runs_supported() { return false; }
void decode_brun_wide() { brun_rows<LibraryRuns>(); }
void decode_lc_wide() { lc_lines<LibraryRuns>(); }

}  // namespace fli

#endif

namespace fli {

bool wide_runs_on = wide_runs_supported();

void use_wide_runs(bool on) { wide_runs_on = on && wide_runs_supported(); }

}  // namespace fli
