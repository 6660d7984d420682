#include "decode/wide_runs.h"

#include <cstddef>
#include <cstdint>

#include "decode/decoders.h"
#include "fli/frame_data.h"

#if defined(__x86_64__)

#include "platform/masked_video.h"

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
    platform::copy_to_display_masked(screen_offset(x, y), take_bytes(n), n);
  }
  static void fill(std::uint16_t x, std::uint16_t y, std::uint16_t n) {
    platform::fill_display_masked(screen_offset(x, y), take_byte(), n);
  }
};

constexpr std::size_t MAX_RUN = platform::MASKED_RUN_MAX;

// True when all `packets` packets of row y, however long, lie inside the
// loaded data and end before the end of the window: each packet takes at most
// `packet_bytes` bytes of data and moves the column at most `packet_columns`.
bool row_within_bounds(std::uint16_t y, std::uint8_t packets, std::size_t packet_bytes,
                       std::size_t packet_columns) {
  return data_pos + packets * packet_bytes <= data_length &&
         screen_offset(0, y) + packets * packet_columns <= platform::DISPLAY_MEMORY_BYTES;
}

// The first packets of a row, decoded with no bound checked run by run: all of
// them when the whole row is within bounds however long its packets are, else
// only while the next packet lies wholly inside the loaded data and its run
// cannot reach the end of the window. The read position and the row's column
// live in registers meanwhile; a store to the screen could otherwise alias
// them and send them through memory on every run. Returns how many packets it
// decoded, with data_pos and x moved past them; run_loops.h decodes the rest.
// A row that ends exactly at the end of the window wraps x to 0, as x does
// there.
//
// Byte-run packets: a size byte, then one value or up to 128 literal bytes.
std::uint8_t unchecked_brun_packets(std::uint16_t y, std::uint8_t packets, std::uint16_t& x) {
  constexpr std::size_t MAX_PACKET_BYTES = 1 + 128;
  if (data_length < MAX_PACKET_BYTES) return 0;
  const std::uint8_t* const last_start = frame_data + (data_length - MAX_PACKET_BYTES);
  std::uint8_t* const window = platform::display_window();
  std::uint8_t* const last_target = window + (platform::DISPLAY_MEMORY_BYTES - MAX_RUN);
  std::uint8_t* const row = window + screen_offset(0, y);

  const std::uint8_t* in = frame_data + data_pos;
  std::uint8_t* target = row;
  const auto decode_packet = [&] {
    const auto size = static_cast<std::int8_t>(in[0]);
    if (size >= 0) {
      platform::masked_fill(target, in[1], static_cast<std::size_t>(size));
      target += size;
      in += 2;
    } else {
      const auto n = static_cast<std::size_t>(-size);
      platform::masked_copy(target, in + 1, n);
      target += n;
      in += 1 + n;
    }
  };
  std::uint8_t packet = 0;
  if (row_within_bounds(y, packets, MAX_PACKET_BYTES, MAX_RUN)) {
    for (; packet < packets; ++packet) decode_packet();
  } else {
    for (; packet < packets && in <= last_start && target <= last_target; ++packet) decode_packet();
  }
  if (packet == 0) return 0;
  data_pos = static_cast<std::uint16_t>(in - frame_data);
  x = static_cast<std::uint16_t>(target - row);
  platform::note_display_written(static_cast<std::size_t>(target - row));
  return packet;
}

// Line-compressed packets: a skip and a size byte, then one value or up to
// 127 literal bytes (a repeat is up to 128 long); the skip moves the column up
// to 255 further.
std::uint8_t unchecked_lc_packets(std::uint16_t y, std::uint8_t packets, std::uint16_t& x) {
  constexpr std::size_t MAX_PACKET_BYTES = 2 + 127;
  constexpr std::size_t MAX_SKIP = 255;
  if (data_length < MAX_PACKET_BYTES) return 0;
  const std::uint8_t* const last_start = frame_data + (data_length - MAX_PACKET_BYTES);
  std::uint8_t* const window = platform::display_window();
  std::uint8_t* const last_target = window + (platform::DISPLAY_MEMORY_BYTES - MAX_RUN - MAX_SKIP);
  std::uint8_t* const row = window + screen_offset(0, y);

  const std::uint8_t* in = frame_data + data_pos;
  std::uint8_t* target = row;
  std::size_t painted = 0;
  const auto decode_packet = [&] {
    target += in[0];
    const auto size = static_cast<std::int8_t>(in[1]);
    if (size > 0) {
      const auto n = static_cast<std::size_t>(size);
      platform::masked_copy(target, in + 2, n);
      target += n;
      painted += n;
      in += 2 + n;
    } else {
      const auto n = static_cast<std::size_t>(-size);
      platform::masked_fill(target, in[2], n);
      target += n;
      painted += n;
      in += 3;
    }
  };
  std::uint8_t packet = 0;
  if (row_within_bounds(y, packets, MAX_PACKET_BYTES, MAX_SKIP + MAX_RUN)) {
    for (; packet < packets; ++packet) decode_packet();
  } else {
    for (; packet < packets && in <= last_start && target <= last_target; ++packet) decode_packet();
  }
  if (packet == 0) return 0;
  data_pos = static_cast<std::uint16_t>(in - frame_data);
  x = static_cast<std::uint16_t>(target - row);
  platform::note_display_written(painted);
  return packet;
}

}  // namespace

void decode_brun_wide() {
  for_each_brun_row([](std::uint16_t y, std::uint8_t packets) {
    std::uint16_t x = 0;
    const std::uint8_t done = unchecked_brun_packets(y, packets, x);
    brun_packets<MaskedRuns>(y, x, static_cast<std::uint8_t>(packets - done));
  });
}

void decode_lc_wide() {
  for_each_lc_line([](std::uint16_t y, std::uint8_t packets) {
    std::uint16_t x = 0;
    const std::uint8_t done = unchecked_lc_packets(y, packets, x);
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
