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

// A packet of the word-oriented delta: a skip, a count and up to 127 words.
constexpr std::size_t WORD_PACKET_MAX_BYTES = 2 + 2 * fli::WORD_COPY_MAX;

// A run of a line, most often 2 to 8 bytes: moved in one or two stores of a
// fixed size, overlapping, with no call (and none of the string instructions
// compilers put in place of a short memcpy, slow to start).
inline void move_short(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
  if (n > 16) {
    std::uint64_t a, b;
    for (std::size_t i = 0; i < n - 16; i += 16) {
      std::memcpy(&a, source + i, 8);
      std::memcpy(&b, source + i + 8, 8);
      std::memcpy(target + i, &a, 8);
      std::memcpy(target + i + 8, &b, 8);
    }
    std::memcpy(&a, source + n - 16, 8);
    std::memcpy(&b, source + n - 8, 8);
    std::memcpy(target + n - 16, &a, 8);
    std::memcpy(target + n - 8, &b, 8);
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

// `n` bytes of the pixel pair (low, high), low first, eight at a time (no
// call, no string instruction, as above).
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

// What a line's runs paint, noted in the canvas once for the line: when the
// line is done, or when reading stops in it on a fault, so that what was
// painted is still known to the changed area and to clearing. Each run is cut
// at the row's end; a row past the picture's last takes nothing.
class LinePainting {
 public:
  LinePainting(Canvas& canvas, std::uint64_t y)
      : canvas_(canvas), row_(canvas.row_for_writing(y)), width_(canvas.width()) {
    if (row_) y_ = static_cast<std::uint32_t>(y);
  }
  ~LinePainting() {
    if (end_ > begin_) canvas_.note_row_painted(y_, begin_, end_, bytes_);
  }
  LinePainting(const LinePainting&) = delete;
  LinePainting& operator=(const LinePainting&) = delete;

  // Null past the picture's last row.
  std::uint8_t* row() const { return row_; }

  // Where the run of `n` pixels at column x goes, with `n` cut to the pixels
  // that fit, counted as painted; null when none does.
  std::uint8_t* run(std::uint64_t x, std::size_t& n) {
    if (!row_ || x >= width_ || n == 0) return nullptr;
    const auto column = static_cast<std::uint32_t>(x);
    if (n > width_ - column) n = width_ - column;
    note(column, static_cast<std::uint32_t>(column + n), n);
    return row_ + column;
  }
  void copy(std::uint64_t x, const std::uint8_t* source, std::size_t n) {
    if (std::uint8_t* target = run(x, n)) move_short(target, source, n);
  }
  void fill(std::uint64_t x, std::uint8_t value, std::size_t n) {
    if (std::uint8_t* target = run(x, n)) fill_pairs(target, value, value, n);
  }

  // Columns [begin, end) painted, `bytes` bytes in all, by a caller that
  // wrote the row itself.
  void note(std::uint32_t begin, std::uint32_t end, std::uint64_t bytes) {
    begin_ = std::min(begin_, begin);
    end_ = std::max(end_, end);
    bytes_ += bytes;
  }

 private:
  Canvas& canvas_;
  std::uint8_t* const row_;
  const std::uint32_t width_;
  std::uint32_t y_ = 0;
  std::uint32_t begin_ = UINT32_MAX;
  std::uint32_t end_ = 0;
  std::uint64_t bytes_ = 0;
};

// Lines that each begin with a count byte, ignored since it cannot hold the
// packets of a wide line; a line is complete once `width` pixels are decoded.
// A size of 0 to 127 repeats one value, a negative size is that many literal
// bytes.
void decode_byte_run(Reader& in, Canvas& canvas) {
  for (std::uint32_t y = 0; y < canvas.height(); ++y) {
    LinePainting line(canvas, y);
    (void)in.u8();
    std::uint64_t x = 0;
    while (x < canvas.width()) {
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size >= 0) {
        line.fill(x, in.u8(), static_cast<std::size_t>(size));
        x += static_cast<std::uint64_t>(size);
      } else {
        const auto n = static_cast<std::size_t>(-size);
        line.copy(x, in.take(n), n);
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
    LinePainting line(canvas, y);
    const std::uint8_t packets = in.u8();
    std::uint64_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      x += in.u8();
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size > 0) {
        const auto n = static_cast<std::size_t>(size);
        line.copy(x, in.take(n), n);
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(-size);
        line.fill(x, in.u8(), n);
        x += n;
      }
    }
  }
}

#if defined(__SSE2__)
// Runs of up to 16 bytes where 16 bytes may be touched: the run blended into
// 16 bytes that hold, beyond it, what the picture holds there (read at
// `kept`: the picture itself, or a copy of the row that later runs of the
// line will paint over), so that a run of any length is one load, one blend
// and one store with no choice among lengths. (Only the decoder's own thread
// touches the picture.)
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

inline void blend_16(std::uint8_t* target, const std::uint8_t* kept, __m128i run, std::size_t n) {
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(BLEND_MASKS.masks[n]));
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                   _mm_or_si128(_mm_and_si128(mask, run), _mm_andnot_si128(mask, old)));
}
#endif

// The word-oriented delta: a count of the lines that have a packet count.
// Before its packet count a line may have opcode words: 11 in the top bits
// skips lines, 10 puts the low byte at the line's last pixel; 01 is not a
// word of the format. Packets are a column skip and a signed count of words:
// positive, that many copied; negative, one word repeated.

// One packet read through the reader, each field checked, its run cut at the
// row's end: for packets that reach past the bytes present, and rows past the
// picture's last.
inline void word_packet_checked(Reader& in, LinePainting& line, std::uint64_t& x) {
  x += in.u8();
  const auto count = static_cast<std::int8_t>(in.u8());
  if (count == 0) return;
  const std::size_t n = 2 * static_cast<std::size_t>(count > 0 ? count : -count);
  const std::uint8_t* data = in.take(count > 0 ? n : 2);
  std::size_t m = n;
  if (std::uint8_t* target = line.run(x, m)) {
    if (count > 0) {
      move_short(target, data, m);
    } else {
      fill_pairs(target, data[0], data[1], m);
    }
  }
  x += n;
}

// `literal` when the count byte `count` is below 0x80, else `repeat`, with
// no branch: which comes is random, and a wrong guess costs more than the
// whole of a packet.
inline std::size_t if_literal(std::size_t count, std::size_t literal, std::size_t repeat) {
#if defined(__x86_64__)
  // Compilers turn the plain choice into a branch.
  asm("cmpq $0x80, %[count]\n\tcmovbq %[literal], %[repeat]"
      : [repeat] "+r"(repeat)
      : [count] "r"(count), [literal] "r"(literal)
      : "cc");
  return repeat;
#else
  return count < 0x80 ? literal : repeat;
#endif
}

// Lines of at least this many packets take a copy of their row first.
constexpr std::uint16_t KEPT_COPY_PACKETS = 8;

// One line's packets. Most packets lie wholly inside the bytes present: those
// are read in place with one check for the packet, and their runs, when they
// lie wholly inside the row, put by `Runs` with no further check. The read
// position and what the line painted are kept in registers: a store into the
// picture could otherwise alias them and send them through memory on every
// packet. The loop's one chain from packet to packet is the packet's length,
// found with no branch.
template <class Runs>
inline void word_delta_line(Reader& in, Canvas& canvas, std::uint64_t y, std::uint16_t packets) {
  LinePainting line(canvas, y);
  std::uint8_t* const row = line.row();
  const std::uint32_t width = canvas.width();
  std::uint64_t x = 0;
  std::uint16_t left = packets;
  // Runs may touch Runs::OVER bytes past their start: the picture must go on
  // that far past the row's end.
  if (row && in.present() >= WORD_PACKET_MAX_BYTES &&
      canvas.end_of_pixels() - (row + width) >= static_cast<std::ptrdiff_t>(Runs::OVER)) {
    const std::uint8_t* const here = in.here();
    // The last place a packet may start and be wholly present.
    const std::uint8_t* const last = here + (in.present() - WORD_PACKET_MAX_BYTES);
    const std::uint8_t* packet = here;
    // What runs that touch bytes past their end write back there: the row as
    // it was, from a copy when the line has many packets. Read from the row
    // itself, those bytes would often be ones the packet before had just
    // stored, which the processor makes a load wait for.
    const std::uint8_t* kept = row;
    if constexpr (Runs::OVER > 0) {
      static_assert(Runs::OVER <= Canvas::SCRATCH_OVER);
      if (left >= KEPT_COPY_PACKETS) {
        std::memcpy(canvas.scratch_row(), row, width + Runs::OVER);
        kept = canvas.scratch_row();
      }
    }
    std::uint32_t begin = UINT32_MAX, end = 0;
    std::uint64_t bytes = 0;
    for (; left > 0 && packet <= last; --left) {
      // The count as a byte: 0x80 and over are negative.
      const std::size_t count = packet[1];
      const bool literal = count < 0x80;
      const std::size_t n = if_literal(count, 2 * count, 2 * (0x100 - count));
      const std::uint8_t* const data = packet + 2;
      x += packet[0];
      packet += if_literal(count, 2 + 2 * count, 4);
      if (n == 0) continue;
      if (x + n <= width) [[likely]] {
        Runs::put(row + x, kept + x, data, literal, n);
        begin = std::min(begin, static_cast<std::uint32_t>(x));
        end = static_cast<std::uint32_t>(x + n);
        bytes += n;
      } else if (x < width) {
        // Cut at the row's end; the packets after it paint nothing.
        const std::size_t m = width - x;
        if (literal) {
          move_short(row + x, data, m);
        } else {
          fill_pairs(row + x, data[0], data[1], m);
        }
        begin = std::min(begin, static_cast<std::uint32_t>(x));
        end = width;
        bytes += m;
      }
      x += n;
    }
    in.step(static_cast<std::size_t>(packet - here));
    if (end > begin) line.note(begin, end, bytes);
  }
  for (; left > 0; --left) word_packet_checked(in, line, x);
}

// Runs as short moves: nothing past the run is touched.
struct ShortRuns {
  [[maybe_unused]] static constexpr std::size_t OVER = 0;
  // The `n` literal bytes at `data`, or (not `literal`) its first two
  // repeated, at `target`; `data` has WORD_PACKET_MAX_BYTES - 2 bytes
  // present. Bytes past the run that a put touches are written as they are
  // at `kept` (their value before the line, or now).
  static void put(std::uint8_t* target, const std::uint8_t*, const std::uint8_t* data, bool literal,
                  std::size_t n) {
    if (literal) {
      move_short(target, data, n);
    } else {
      fill_pairs(target, data[0], data[1], n);
    }
  }
};

#if defined(__SSE2__)
// Runs of up to 16 bytes as blends of 16 bytes, copy or repeat chosen without
// a branch (which comes is random); longer ones as short moves. The scalar
// twin of WideRuns.
struct BlendRuns {
  static constexpr std::size_t OVER = BLEND_BYTES;
  static void put(std::uint8_t* target, const std::uint8_t* kept, const std::uint8_t* data, bool literal,
                  std::size_t n) {
    if (n <= BLEND_BYTES) [[likely]] {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      // The first pair in every place, and a choice of copy or repeat, with
      // no trip through the general registers.
      const __m128i pairs = _mm_shuffle_epi32(_mm_shufflelo_epi16(bytes, 0), 0);
      const __m128i choose =
          _mm_load_si128(reinterpret_cast<const __m128i*>(BLEND_MASKS.masks[literal ? 16 : 0]));
      blend_16(target, kept, _mm_or_si128(_mm_and_si128(choose, bytes), _mm_andnot_si128(choose, pairs)), n);
    } else {
      ShortRuns::put(target, kept, data, literal, n);
    }
  }
};
#else
using BlendRuns = ShortRuns;
#endif

void word_delta_lines_blended(Reader& in, Canvas& canvas, std::uint64_t y, std::uint16_t packets) {
  word_delta_line<BlendRuns>(in, canvas, y, packets);
}

#if FLI_WIDE_RUNS
// Runs of any length as masked vector stores of 64 bytes, which touch nothing
// beyond the run, from masked loads, which read nothing beyond it: a run is
// one load and one store, copy or repeat chosen without a branch.
struct WideRuns {
  static constexpr std::size_t OVER = 0;
  [[gnu::target("avx512bw,avx512vl,bmi2")]] static void put(std::uint8_t* target, const std::uint8_t*,
                                                            const std::uint8_t* data, bool literal,
                                                            std::size_t n) {
    std::uint16_t pair;
    std::memcpy(&pair, data, 2);
    if (n <= 32) [[likely]] {
      // Most runs: 32 bytes wide, which this processor stores faster than 64.
      const __mmask32 run = _bzhi_u32(~0u, static_cast<unsigned>(n));
      const __mmask32 copied = literal ? ~__mmask32{0} : 0;
      _mm256_mask_storeu_epi8(
          target, run,
          _mm256_mask_loadu_epi8(_mm256_set1_epi16(static_cast<short>(pair)), run & copied, data));
      return;
    }
    const __m512i pairs = _mm512_set1_epi16(static_cast<short>(pair));
    const std::uint64_t copied = literal ? ~std::uint64_t{0} : 0;
    // bzhi keeps all 64 bits for an index of 64 to 255, and none for 256
    // (it reads the index's low byte), the length of a repeat of 128 words.
    const __mmask64 run = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(std::min<std::size_t>(n, 64)));
    _mm512_mask_storeu_epi8(target, run, _mm512_mask_loadu_epi8(pairs, run & copied, data));
    if (n > 64) [[unlikely]]
      put_past_64(target, data, pairs, copied, n);
  }
  // The bytes of a run past its first 64, rare enough to be out of line.
  [[gnu::target("avx512bw,bmi2"), gnu::noinline]] static void put_past_64(std::uint8_t* target,
                                                                          const std::uint8_t* data,
                                                                          __m512i pairs, std::uint64_t copied,
                                                                          std::size_t n) {
    for (std::size_t i = 64; i < n; i += 64) {
      const __mmask64 run = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - i));
      _mm512_mask_storeu_epi8(target + i, run, _mm512_mask_loadu_epi8(pairs, run & copied, data + i));
    }
  }
};

[[gnu::target("avx512bw,avx512vl,bmi2"), gnu::flatten]] void word_delta_lines_wide(Reader& in, Canvas& canvas,
                                                                                   std::uint64_t y,
                                                                                   std::uint16_t packets) {
  word_delta_line<WideRuns>(in, canvas, y, packets);
}

bool cpu_has_wide_runs() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("bmi2");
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
