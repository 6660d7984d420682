// Wide moves: a run of up to WIDE_RUN_MAX bytes into the screen's memory as
// one masked vector store, or two past 64 bytes, with no call and no choice
// among paths by length as in the library's memcpy and memset. Only for
// processors with AVX-512BW and BMI2 (wide_runs_supported() says so), and
// only in builds with FLI_WIDE_RUNS. The two kernels are the only code built
// for those processors; whatever takes them in (decode/wide_runs.cpp) says so
// itself.
#pragma once

#if FLI_WIDE_RUNS

#include <immintrin.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace fli {

constexpr std::size_t WIDE_RUN_MAX = 128;

// `n` (at most WIDE_RUN_MAX) bytes from `source`, or `n` copies of `value`,
// at `target`. Nothing outside the run is read or written, and no address is
// formed past the run's end, so bounds are the caller's alone.
[[gnu::target("avx512bw,bmi2")]] inline void wide_copy(std::uint8_t* target, const std::uint8_t* source,
                                                       std::size_t n) {
  assert(n <= WIDE_RUN_MAX);
  const __mmask64 low = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
  _mm512_mask_storeu_epi8(target, low, _mm512_maskz_loadu_epi8(low, source));
  if (n > 64) {
    const __mmask64 high = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64));
    _mm512_mask_storeu_epi8(target + 64, high, _mm512_maskz_loadu_epi8(high, source + 64));
  }
}

[[gnu::target("avx512bw,bmi2")]] inline void wide_fill(std::uint8_t* target, std::uint8_t value,
                                                       std::size_t n) {
  assert(n <= WIDE_RUN_MAX);
  const __m512i bytes = _mm512_set1_epi8(static_cast<char>(value));
  _mm512_mask_storeu_epi8(target, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n)), bytes);
  if (n > 64)
    _mm512_mask_storeu_epi8(target + 64, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64)), bytes);
}

// The moves of run_loops.h as wide moves.
struct WideMoves {
  static void copy(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
    wide_copy(target, source, n);
  }
  static void fill(std::uint8_t* target, std::uint8_t value, std::size_t n) { wide_fill(target, value, n); }
};

}  // namespace fli

#endif
