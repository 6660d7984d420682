#include "flc/chunks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if FLI_WIDE_RUNS
#include <immintrin.h>
#endif
#include <string>

#include "base/vga.h"
#include "fli/records.h"

namespace flc {
namespace {

std::uint32_t opaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

// Packets of a skip and a count (0 meaning 256), then count colours; entries
// past 255 are cut off. 64-level values keep their low 6 bits and are
// expanded as the DAC's are.
void decode_colours(Reader& in, Palette& palette, bool six_bit) {
  const auto level = [six_bit](std::uint8_t v) {
    return six_bit ? base::expand_six_bit(static_cast<std::uint8_t>(v & 0x3F)) : v;
  };
  const std::uint16_t packets = in.u16();
  std::size_t entry = 0;
  for (std::uint16_t packet = 0; packet < packets; ++packet) {
    entry += in.u8();
    std::size_t count = in.u8();
    if (count == 0) count = 256;
    const std::uint8_t* rgb = in.take(3 * count);
    for (std::size_t i = 0; i < count && entry + i < palette.size(); ++i) {
      palette[entry + i] = opaque(level(rgb[3 * i]), level(rgb[3 * i + 1]), level(rgb[3 * i + 2]));
    }
    entry += count;
  }
}

// Lines that each begin with a count byte, ignored since it cannot hold the
// packets of a wide line; a line is complete once `width` pixels are decoded.
// A size of 0 to 127 repeats one value, a negative size is that many literal
// bytes.
void decode_byte_run(Reader& in, Canvas& canvas) {
  for (std::uint32_t y = 0; y < canvas.height(); ++y) {
    (void)in.u8();
    std::uint64_t x = 0;
    while (x < canvas.width()) {
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size >= 0) {
        canvas.fill(x, y, in.u8(), static_cast<std::size_t>(size));
        x += static_cast<std::uint64_t>(size);
      } else {
        const auto n = static_cast<std::size_t>(-size);
        canvas.copy(x, y, in.take(n), n);
        x += n;
      }
    }
  }
}

// The byte-oriented line delta: a first line and a line count, then for each
// line a packet count and packets of a column skip and a size: positive, that
// many literal bytes; zero or less, one value repeated.
void decode_line_delta(Reader& in, Canvas& canvas) {
  const std::uint64_t first_line = in.u16();
  const std::uint16_t lines = in.u16();
  for (std::uint64_t y = first_line; y < first_line + lines; ++y) {
    const std::uint8_t packets = in.u8();
    std::uint64_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      x += in.u8();
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size > 0) {
        const auto n = static_cast<std::size_t>(size);
        canvas.copy(x, y, in.take(n), n);
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(-size);
        canvas.fill(x, y, in.u8(), n);
        x += n;
      }
    }
  }
}

// A packet of the word-oriented delta: a skip, a count and up to 127 words.
constexpr std::size_t WORD_PACKET_MAX_BYTES = 2 + 2 * fli::WORD_COPY_MAX;

// A run of a packet, most often 2 to 8 bytes: moved in one or two stores of
// a fixed size, overlapping, with no call.
inline void move_short(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
  if (n > 16) {
    std::memcpy(target, source, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, source, 8);
    std::memcpy(&b, source + n - 8, 8);
    std::memcpy(target, &a, 8);
    std::memcpy(target + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, source, 4);
    std::memcpy(&b, source + n - 4, 4);
    std::memcpy(target, &a, 4);
    std::memcpy(target + n - 4, &b, 4);
  } else if (n >= 2) {
    std::uint16_t a, b;
    std::memcpy(&a, source, 2);
    std::memcpy(&b, source + n - 2, 2);
    std::memcpy(target, &a, 2);
    std::memcpy(target + n - 2, &b, 2);
  } else if (n == 1) {
    *target = *source;
  }
}

// `n` bytes of the pixel pair (low, high), low first, eight at a time.
inline void fill_pairs(std::uint8_t* target, std::uint8_t low, std::uint8_t high, std::size_t n) {
  const std::uint64_t pattern = (std::uint64_t{low} | std::uint64_t{high} << 8) * 0x0001000100010001ULL;
  const std::size_t even = n & ~std::size_t{1};
  std::size_t i = 0;
  for (; i + 8 <= even; i += 8) std::memcpy(target + i, &pattern, 8);
  if (i < even) {
    // The last pairs, as one store that overlaps pairs already written: its
    // start is even, so the pattern lines up.
    if (even >= 8) {
      std::memcpy(target + even - 8, &pattern, 8);
    } else {
      for (; i < even; i += 2) {
        target[i] = low;
        target[i + 1] = high;
      }
    }
  }
  if (n % 2 == 1) target[n - 1] = low;
}

#if defined(__SSE2__)
// Runs of up to 16 bytes where 16 bytes may be touched: the run blended into
// the 16 bytes at the target, which are read and written back as they were
// beyond it, so that a run of any length is one load, one blend and one store
// with no choice among lengths. (Only the decoder's own thread touches the
// picture.)
constexpr std::size_t BLEND_BYTES = 16;

struct BlendMasks {
  alignas(16) std::uint8_t masks[BLEND_BYTES + 1][BLEND_BYTES];
  constexpr BlendMasks() : masks{} {
    for (std::size_t n = 0; n <= BLEND_BYTES; ++n) {
      for (std::size_t i = 0; i < BLEND_BYTES; ++i) masks[n][i] = i < n ? 0xFF : 0;
    }
  }
};
constexpr BlendMasks BLEND_MASKS;

inline void blend_16(std::uint8_t* target, __m128i run, std::size_t n) {
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(BLEND_MASKS.masks[n]));
  const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                   _mm_or_si128(_mm_and_si128(mask, run), _mm_andnot_si128(mask, kept)));
}
#endif

// The word-oriented delta: a count of the lines that have a packet count.
// Before its packet count a line may have opcode words: 11 in the top bits
// skips lines, 10 puts the low byte at the line's last pixel; 01 is not a
// word of the format. Packets are a column skip and a signed count of words:
// positive, that many copied; negative, one word repeated.
// One line's packets. `Runs` puts a run where the packet is present in full
// and the picture goes on for WIDE_RUN_BYTES past the run's start; elsewhere
// runs are moved as short moves.
template <class Runs>
inline void word_delta_line(Reader& in, Canvas& canvas, std::uint64_t y, std::uint16_t packets) {
  std::uint8_t* const row = canvas.row_for_writing(y);
  [[maybe_unused]] const std::uint8_t* const end_of_pixels = canvas.end_of_pixels();
  const std::uint32_t width = canvas.width();
  std::uint64_t x = 0;
  std::uint32_t begin = UINT32_MAX, end = 0;
  std::uint64_t bytes = 0;
  // The read position in registers while packets are read in place: a store
  // into the picture could otherwise alias the reader and send it through
  // memory on every packet. `at` bytes past `here` are read.
  const std::uint8_t* here = in.here();
  std::size_t present = in.present();
  std::size_t at = 0;
  for (std::uint16_t packet = 0; packet < packets; ++packet) {
    std::uint8_t skip;
    std::int8_t count;
    const std::uint8_t* data;
    const bool fast = present - at >= WORD_PACKET_MAX_BYTES;
    // Most packets lie wholly inside the bytes present: read in place,
    // with one check for the packet.
    if (fast) {
      const std::uint8_t* packet_bytes = here + at;
      skip = packet_bytes[0];
      count = static_cast<std::int8_t>(packet_bytes[1]);
      data = packet_bytes + 2;
      const std::size_t words = static_cast<std::size_t>(count > 0 ? count : count < 0 ? 1 : 0);
      at += 2 + 2 * words;
    } else {
      in.step(at);
      skip = in.u8();
      count = static_cast<std::int8_t>(in.u8());
      data = count > 0 ? in.take(2 * static_cast<std::size_t>(count)) : count < 0 ? in.take(2) : nullptr;
      here = in.here();
      present = in.present();
      at = 0;
    }
    x += skip;
    if (count == 0) continue;
    const std::size_t n = 2 * static_cast<std::size_t>(count > 0 ? count : -count);
    if (row && x < width) {
      const auto column = static_cast<std::uint32_t>(x);
      const std::size_t m = std::min<std::size_t>(n, width - column);
      // The run's bytes are present for Runs::MOST (the packet's are), and
      // the picture goes on for as many at the target.
      if (m <= Runs::MOST && fast &&
          end_of_pixels - (row + column) >= static_cast<std::ptrdiff_t>(Runs::MOST)) {
        // Copy or repeat chosen without a branch: which comes is random.
        Runs::put(row + column, data, count > 0, m);
      } else if (count > 0) {
        move_short(row + column, data, m);
      } else {
        fill_pairs(row + column, data[0], data[1], m);
      }
      begin = std::min(begin, column);
      end = std::max(end, static_cast<std::uint32_t>(column + m));
      bytes += m;
    }
    x += n;
  }
  in.step(at);
  if (end > begin) canvas.note_row_painted(static_cast<std::uint32_t>(y), begin, end, bytes);
}

// The lines' runs as blends of 16 bytes where the processor has SSE2, or
// short moves; the scalar twin of WideRuns.
struct BlendRuns {
  static constexpr std::size_t MOST = 16;
  // The `n` literal bytes at `data`, or (not `literal`) its first two
  // repeated; `data` has MOST bytes present.
  static void put(std::uint8_t* target, const std::uint8_t* data, bool literal, std::size_t n) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i pairs = _mm_set1_epi16(static_cast<short>(data[0] | data[1] << 8));
    const __m128i choose = _mm_set1_epi8(static_cast<char>(literal ? 0xFF : 0));
    blend_16(target, _mm_or_si128(_mm_and_si128(choose, bytes), _mm_andnot_si128(choose, pairs)), n);
#else
    if (literal) {
      copy(target, data, n);
    } else {
      fill(target, data[0], data[1], n);
    }
#endif
  }
  static void copy(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
#if defined(__SSE2__)
    blend_16(target, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), n);
#else
    move_short(target, source, n);
#endif
  }
  static void fill(std::uint8_t* target, std::uint8_t low, std::uint8_t high, std::size_t n) {
#if defined(__SSE2__)
    blend_16(target, _mm_set1_epi16(static_cast<short>(low | high << 8)), n);
#else
    fill_pairs(target, low, high, n);
#endif
  }
};

void word_delta_lines_blended(Reader& in, Canvas& canvas, std::uint64_t y, std::uint16_t packets) {
  word_delta_line<BlendRuns>(in, canvas, y, packets);
}

#if FLI_WIDE_RUNS
// Runs of up to 128 bytes as one or two masked stores, which touch nothing
// beyond the run.
struct WideRuns {
  static constexpr std::size_t MOST = 128;
  [[gnu::target("avx512bw,bmi2")]] static void put(std::uint8_t* target, const std::uint8_t* data,
                                                   bool literal, std::size_t n) {
    const __m512i pairs = _mm512_set1_epi16(static_cast<short>(data[0] | data[1] << 8));
    const __mmask8 choose = literal ? 0xFF : 0;
    _mm512_mask_storeu_epi8(target, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n)),
                            _mm512_mask_blend_epi64(choose, pairs, _mm512_loadu_si512(data)));
    if (n > 64) {
      _mm512_mask_storeu_epi8(target + 64, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64)),
                              _mm512_mask_blend_epi64(choose, pairs, _mm512_loadu_si512(data + 64)));
    }
  }
  [[gnu::target("avx512bw,bmi2")]] static void copy(std::uint8_t* target, const std::uint8_t* source,
                                                    std::size_t n) {
    const __mmask64 low = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
    _mm512_mask_storeu_epi8(target, low, _mm512_loadu_si512(source));
    if (n > 64) {
      const __mmask64 high = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64));
      _mm512_mask_storeu_epi8(target + 64, high, _mm512_loadu_si512(source + 64));
    }
  }
  [[gnu::target("avx512bw,bmi2")]] static void fill(std::uint8_t* target, std::uint8_t low, std::uint8_t high,
                                                    std::size_t n) {
    const __m512i pairs = _mm512_set1_epi16(static_cast<short>(low | high << 8));
    _mm512_mask_storeu_epi8(target, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n)), pairs);
    if (n > 64) {
      _mm512_mask_storeu_epi8(target + 64, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - 64)),
                              pairs);
    }
  }
};

[[gnu::target("avx512bw,bmi2"), gnu::flatten]] void word_delta_lines_wide(Reader& in, Canvas& canvas,
                                                                          std::uint64_t y,
                                                                          std::uint16_t packets) {
  word_delta_line<WideRuns>(in, canvas, y, packets);
}

bool cpu_has_wide_runs() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
}
#else
bool cpu_has_wide_runs() { return false; }
void word_delta_lines_wide(Reader& in, Canvas& canvas, std::uint64_t y, std::uint16_t packets) {
  word_delta_line<BlendRuns>(in, canvas, y, packets);
}
#endif

bool wide_word_runs = cpu_has_wide_runs();

void decode_word_delta(Reader& in, Canvas& canvas) {
  const std::uint16_t lines = in.u16();
  std::uint64_t y = 0;
  for (std::uint16_t line = 0; line < lines; ++line) {
    std::uint16_t packets = 0;
    for (;;) {
      const std::uint16_t word = in.u16();
      const unsigned opcode = word >> 14;
      if (opcode == 0) {
        packets = word;
        break;
      }
      if (opcode == 3) {
        y += 0x10000u - word;
      } else if (opcode == 2) {
        canvas.fill(canvas.width() - 1, y, static_cast<std::uint8_t>(word), 1);
      } else {
        char message[64];
        std::snprintf(message, sizeof message, "Word delta opcode of %x not known",
                      static_cast<unsigned>(word));
        throw DataFault{message};
      }
    }
    if (wide_word_runs) {
      word_delta_lines_wide(in, canvas, y, packets);
    } else {
      word_delta_lines_blended(in, canvas, y, packets);
    }
    ++y;
  }
}

// Rows of `width` bytes.
void decode_copy(Reader& in, Canvas& canvas) {
  for (std::uint32_t y = 0; y < canvas.height(); ++y)
    canvas.copy(0, y, in.take(canvas.width()), canvas.width());
}

}  // namespace

bool wide_word_runs_supported() { return cpu_has_wide_runs(); }
void use_wide_word_runs(bool wide) { wide_word_runs = wide && cpu_has_wide_runs(); }

bool decode_chunk(std::uint16_t type, Reader& in, Canvas& canvas, Palette& palette) {
  switch (type) {
    case fli::FLC_COLOR_256:
      decode_colours(in, palette, false);
      return true;
    case fli::FLI_COLOR:
      decode_colours(in, palette, true);
      return true;
    case fli::FLC_WORD_DELTA:
      decode_word_delta(in, canvas);
      return true;
    case fli::FLI_LC:
      decode_line_delta(in, canvas);
      return true;
    case fli::FLI_BLACK:
      canvas.clear();
      return true;
    case fli::FLI_BRUN:
      decode_byte_run(in, canvas);
      return true;
    case fli::FLI_COPY:
      decode_copy(in, canvas);
      return true;
    default:
      return false;
  }
}

}  // namespace flc
