// How fast the system turns bytes into pictures, on the memory-only host with
// nothing presented, next to the limit set by the memory it writes: a plain
// memcpy and memset of one screen.
//
// Counters: records/s is frame records decoded per second, painted_bytes/s
// the bytes the decoders wrote into display memory per second. Whole passes
// read a file, so they are timed by the clock on the wall.
//
// The decoding benchmarks run twice: /wide with the run loops the player
// picks where the processor has masked vector stores (wide moves), /library
// with the loops over the C library's memcpy and memset that run everywhere
// else.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/run_choice.h"
#include "display/screen.h"
#include "encode/simple_coders.h"
#include "fli/writer.h"
#include "platform/hosts/hosts.h"
#include "platform/machine/video.h"
#include "platform/window/expand_picture.h"
#include "player/loader.h"
#include "player/player.h"
#include "player/unattended.h"

namespace {

namespace writer = fli::writer;

using writer::Bytes;
using Picture = std::vector<std::uint8_t>;

constexpr std::size_t SCREEN_BYTES = 320 * 200;
using fli::FLI_BRUN;
using fli::FLI_LC;

const std::string REAL_FILE = std::string(FLI_TESTDATA_DIR) + "/real/a.fli";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture of runs of 1 to `longest_run` equal pixels: the byte-run encoder
// stores the runs of three or more as fills and the rest as literals.
Picture runs_picture(std::mt19937& random, int longest_run) {
  std::uniform_int_distribution<int> run_length(1, longest_run);
  std::uniform_int_distribution<int> value(0, 255);
  Picture picture;
  picture.reserve(SCREEN_BYTES);
  while (picture.size() < SCREEN_BYTES) {
    picture.insert(picture.end(), static_cast<std::size_t>(run_length(random)),
                   static_cast<std::uint8_t>(value(random)));
  }
  picture.resize(SCREEN_BYTES);
  return picture;
}

// `after` differs from `before` on every line, in short spans with short gaps.
Picture with_short_changes(const Picture& before, std::mt19937& random) {
  std::uniform_int_distribution<int> gap(1, 8);
  std::uniform_int_distribution<int> span(1, 6);
  std::uniform_int_distribution<int> solid(0, 1);
  Picture after = before;
  for (std::size_t y = 0; y < 200; ++y) {
    std::size_t x = static_cast<std::size_t>(gap(random));
    while (x < 320) {
      const auto end = std::min<std::size_t>(320, x + static_cast<std::size_t>(span(random)));
      // Half the spans take one new value (repeats), half differing values (literals).
      const bool one_value = solid(random) == 1;
      const auto first = static_cast<std::uint8_t>(before[y * 320 + x] + 1);
      for (std::size_t i = x; i < end; ++i) {
        after[y * 320 + i] = one_value ? first : static_cast<std::uint8_t>(before[y * 320 + i] + 1);
      }
      x = end + static_cast<std::size_t>(gap(random));
    }
  }
  return after;
}

Bytes record_check(Bytes record) {
  if (record.size() - 16 > fli::MAX_FRAME_DATA) throw std::length_error("record too large");
  return record;
}

// `records` full-screen byte-run pictures.
Bytes brun_animation(int records) {
  std::mt19937 random(1);
  std::vector<Bytes> frames;
  for (int r = 0; r < records; ++r) {
    frames.push_back(record_check(writer::frame(
        {writer::chunk(FLI_BRUN, fli::encode::brun_picture(runs_picture(random, 12), 320), true)})));
  }
  return writer::fli_file({.frames = static_cast<std::uint16_t>(records - 1)}, frames);
}

// `records` line-compressed deltas, each changing all 200 lines in short runs;
// the first is the delta from the cleared screen.
Bytes lc_animation(int records) {
  std::mt19937 random(2);
  std::vector<Bytes> frames;
  Picture before(SCREEN_BYTES, 0);
  for (int r = 0; r < records; ++r) {
    const Picture after = with_short_changes(before, random);
    frames.push_back(
        record_check(writer::frame({writer::chunk(FLI_LC, fli::encode::lc_delta(before, after), true)})));
    before = after;
  }
  return writer::fli_file({.frames = static_cast<std::uint16_t>(records - 1)}, frames);
}

// What one iteration of a benchmark did, summed over iterations.
struct Totals {
  std::uint64_t records = 0;
  std::uint64_t painted_bytes = 0;

  void report(benchmark::State& state) const {
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["painted_bytes/s"] =
        benchmark::Counter(static_cast<double>(painted_bytes), benchmark::Counter::kIsRate);
  }
};

// Selects the run loops a benchmark measures; false when it cannot run here.
bool choose_run_loops(benchmark::State& state, bool wide) {
  if (wide && !fli::wide_runs_supported()) {
    state.SkipWithError("no wide moves in this build or on this processor");
    return false;
  }
  fli::use_run_loops(wide ? fli::RunLoops::Wide : fli::RunLoops::Library);
  return true;
}

// Plays the first pass of the stream `open()` returns, as the player does
// from start-up on; the stream is closed by the next reset.
template <typename Open>
void play_first_pass(benchmark::State& state, bool wide, Open open) {
  if (!choose_run_loops(state, wide)) return;
  Totals totals;
  for (auto _ : state) {
    if (fli::play_unattended(open(), {.key_after_passes = 1}) != 0) {
      state.SkipWithError("playback stopped on a fault");
      break;
    }
    totals.records += fli::playback_counts.records_decoded;
    totals.painted_bytes += platform::display_bytes_written();
  }
  totals.report(state);
}

void BM_RealFileFirstPass(benchmark::State& state, bool wide) {
  play_first_pass(state, wide, [] { return std::fopen(REAL_FILE.c_str(), "rb"); });
}
BENCHMARK_CAPTURE(BM_RealFileFirstPass, wide, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_RealFileFirstPass, library, false)->UseRealTime();

void BM_ByteRunFirstPass(benchmark::State& state, bool wide) {
  static Bytes file = brun_animation(8);
  play_first_pass(state, wide, [] { return fmemopen(file.data(), file.size(), "rb"); });
}
BENCHMARK_CAPTURE(BM_ByteRunFirstPass, wide, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_ByteRunFirstPass, library, false)->UseRealTime();

void BM_LineCompressedFirstPass(benchmark::State& state, bool wide) {
  static Bytes file = lc_animation(8);
  play_first_pass(state, wide, [] { return fmemopen(file.data(), file.size(), "rb"); });
}
BENCHMARK_CAPTURE(BM_LineCompressedFirstPass, wide, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_LineCompressedFirstPass, library, false)->UseRealTime();

// The real file's first record, already loaded: its colour chunk and its
// full-screen byte-run picture, decoded again and again.
void BM_RealFileFirstRecord(benchmark::State& state, bool wide) {
  const Bytes file = read_file(REAL_FILE);
  fli::reset_system();
  if (!choose_run_loops(state, wide)) return;
  platform::choose_hosts(platform::HostChoice::MemoryOnly);
  fli::file_header = fli::parse_fli_header(*reinterpret_cast<const std::uint8_t(*)[128]>(file.data()));
  const fli::FrameHeader header = fli::parse_frame_header(file.data() + 128);
  const std::size_t length = (header.size & 0xFFFF) - 16;
  std::memcpy(fli::frame_data, file.data() + 128 + 16, length);
  fli::data_length = static_cast<std::uint16_t>(length);
  fli::enter_graphics();
  Totals totals;
  for (auto _ : state) {
    fli::data_pos = 0;
    fli::decode_chunks(header.chunks);
    ++totals.records;
  }
  benchmark::DoNotOptimize(platform::display_memory());
  totals.painted_bytes = platform::display_bytes_written();
  totals.report(state);
  fli::reset_system();
}
BENCHMARK_CAPTURE(BM_RealFileFirstRecord, wide, true);
BENCHMARK_CAPTURE(BM_RealFileFirstRecord, library, false);

// The limits: one screen copied, one screen filled, as the C library does it.
alignas(64) std::uint8_t screen_source[SCREEN_BYTES];
alignas(64) std::uint8_t screen_target[SCREEN_BYTES];

void BM_Memcpy64000(benchmark::State& state) {
  // Written first, so that the source is real memory and not the zero page.
  for (std::size_t i = 0; i < SCREEN_BYTES; ++i) screen_source[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen_source);
    std::memcpy(screen_target, screen_source, SCREEN_BYTES);
    benchmark::ClobberMemory();
  }
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(SCREEN_BYTES), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memcpy64000);

void BM_Memset64000(benchmark::State& state) {
  std::uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::memset(screen_target, ++value, SCREEN_BYTES);
    benchmark::ClobberMemory();
  }
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(SCREEN_BYTES), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memset64000);

// The window host's half of presenting a frame that stays on the CPU: display
// memory through the DAC into 64000 ARGB pixels.
void BM_ExpandPicture(benchmark::State& state) {
  std::mt19937 random(3);
  const Picture memory = runs_picture(random, 12);
  std::vector<std::uint8_t> dac(platform::DAC_BYTES);
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
  platform::reset_machine();
  platform::set_dac_block(0, platform::DAC_ENTRIES, dac.data());
  const std::uint32_t* palette = platform::palette();
  std::vector<std::uint32_t> pixels(SCREEN_BYTES);
  for (auto _ : state) {
    platform::expand_picture(memory.data(), palette, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(SCREEN_BYTES), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExpandPicture);

}  // namespace

BENCHMARK_MAIN();
