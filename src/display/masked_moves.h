// Moves of short runs into display memory as masked vector stores: one store,
// or two past 64 bytes, write a run whatever its length, with no call and no
// choice among paths by length as in the library's memcpy and memset. Only
// for processors with AVX-512BW and BMI2 (fli::wide_runs_supported), and for
// callers compiled for them.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "display/screen.h"
#include "platform/machine/video.h"

namespace fli {

constexpr std::size_t MASKED_RUN_MAX = 128;

// `n` (at most MASKED_RUN_MAX) bytes from `source`, or `n` copies of `value`,
// at `target`. Nothing outside the run is read or written, and no address is
// formed past the run's end, so bounds are the caller's alone.
[[gnu::target("avx512bw,bmi2")]] inline void masked_copy(std::uint8_t* target, const std::uint8_t* source,
                                                         std::size_t n) {
  assert(n <= MASKED_RUN_MAX);
  const __mmask64 low = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
  _mm512_mask_storeu_epi8(target, low, _mm512_maskz_loadu_epi8(low, source));
  if (n > 64) {
    const __mmask64 high = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64));
    _mm512_mask_storeu_epi8(target + 64, high, _mm512_maskz_loadu_epi8(high, source + 64));
  }
}

[[gnu::target("avx512bw,bmi2")]] inline void masked_fill(std::uint8_t* target, std::uint8_t value,
                                                         std::size_t n) {
  assert(n <= MASKED_RUN_MAX);
  const __m512i bytes = _mm512_set1_epi8(static_cast<char>(value));
  _mm512_mask_storeu_epi8(target, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n)), bytes);
  if (n > 64)
    _mm512_mask_storeu_epi8(target + 64, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64)), bytes);
}

// As screen_copy and screen_fill, for runs of at most MASKED_RUN_MAX bytes.
[[gnu::target("avx512bw,bmi2")]] inline void screen_copy_masked(std::uint16_t x, std::uint16_t y,
                                                                std::uint16_t n, const std::uint8_t* source) {
  const std::uint16_t offset = screen_offset(x, y);
  const std::size_t length = std::min<std::size_t>(n, platform::DISPLAY_MEMORY_BYTES - offset);
  masked_copy(platform::adapter::memory + offset, source, length);
  platform::adapter::bytes_written += length;
  platform::adapter::picture_changed = true;
}

[[gnu::target("avx512bw,bmi2")]] inline void screen_fill_masked(std::uint16_t x, std::uint16_t y,
                                                                std::uint16_t n, std::uint8_t value) {
  const std::uint16_t offset = screen_offset(x, y);
  const std::size_t length = std::min<std::size_t>(n, platform::DISPLAY_MEMORY_BYTES - offset);
  masked_fill(platform::adapter::memory + offset, value, length);
  platform::adapter::bytes_written += length;
  platform::adapter::picture_changed = true;
}

// For loops that check their own bounds and write the screen's memory
// directly: the whole window, and the record of what they painted (as the
// moves above keep it).
inline std::uint8_t* screen_window() { return platform::adapter::memory; }

inline void note_screen_painted(std::size_t bytes) {
  platform::adapter::bytes_written += bytes;
  platform::adapter::picture_changed = true;
}

}  // namespace fli

#endif
