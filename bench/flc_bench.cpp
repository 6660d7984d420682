// How fast the FLC decoder turns bytes into pictures, next to the limit set
// by the memory it writes: a plain memcpy of pictures of the same size, and of
// the very frames of the word-delta file.
//
// Counters: records/s is frame records decoded per second, painted_bytes/s
// the bytes the decoder wrote into its picture per second. Whole passes are
// timed by the clock on the wall.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "flc/decoder.h"
#include "fli/records.h"
#include "fli/writer.h"
#include "short_changes.h"

namespace {

namespace writer = fli::writer;

using bench::Picture;
using writer::Bytes;

const std::string REAL_FILE = std::string(FLI_TESTDATA_DIR) + "/flc/2422.flc";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::uint16_t W = 640, H = 480;
constexpr int WORD_DELTA_RECORDS = 8;

// The file's header gives every record as a frame.
const bench::WordDeltaAnimation& word_delta_animation() {
  static const bench::WordDeltaAnimation animation =
      bench::make_word_delta_animation(WORD_DELTA_RECORDS, W, H, WORD_DELTA_RECORDS);
  return animation;
}

// Decodes the first pass of the decoder `open()` returns, from opening it on.
template <typename Open>
void first_pass(benchmark::State& state, Open open) {
  std::uint64_t records = 0, painted_bytes = 0;
  for (auto _ : state) {
    base::Result<flc::Decoder> opened = open();
    if (!opened) throw std::runtime_error(opened.error().what);
    flc::Decoder& decoder = *opened;
    flc::Record record;
    for (base::Result<bool> read = decoder.next(record); read && *read; read = decoder.next(record)) {
      records += record.frame ? 1u : 0u;
    }
    benchmark::DoNotOptimize(decoder.indices());
    painted_bytes += decoder.painted_bytes();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(painted_bytes), benchmark::Counter::kIsRate);
}

void BM_Flc2422FirstPassFromFile(benchmark::State& state) {
  first_pass(state, [] { return flc::Decoder::from_file(REAL_FILE); });
}
BENCHMARK(BM_Flc2422FirstPassFromFile)->UseRealTime();

void BM_Flc2422FirstPassInMemory(benchmark::State& state) {
  static const Bytes file = read_file(REAL_FILE);
  first_pass(state, [] { return flc::Decoder::from_bytes(file); });
}
BENCHMARK(BM_Flc2422FirstPassInMemory)->UseRealTime();

void BM_FlcWordDeltas640x480(benchmark::State& state) {
  const Bytes& file = word_delta_animation().file;
  first_pass(state, [&file] { return flc::Decoder::from_bytes(file); });
}
BENCHMARK(BM_FlcWordDeltas640x480)->UseRealTime();

// The limit for the one before: each of its frames' pictures copied once,
// from pictures apart in memory as the decoded ones are. Its time over this
// one's is how many memcpys of the frames decoding costs.
void BM_MemcpyWordDeltaFrames640x480(benchmark::State& state) {
  const std::vector<Picture>& pictures = word_delta_animation().pictures;
  Picture target(std::size_t{W} * H);
  std::uint64_t records = 0, painted_bytes = 0;
  for (auto _ : state) {
    for (const Picture& picture : pictures) {
      benchmark::DoNotOptimize(picture.data());
      std::memcpy(target.data(), picture.data(), picture.size());
      benchmark::ClobberMemory();
      painted_bytes += picture.size();
    }
    records += pictures.size();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(painted_bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyWordDeltaFrames640x480)->UseRealTime();

// The limit: one picture copied, as the C library does it.
void BM_Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  // Written first, so that the source is real memory and not the zero page.
  std::vector<std::uint8_t> source(bytes), target(bytes);
  for (std::size_t i = 0; i < bytes; ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.data());
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["painted_bytes/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memcpy)->Arg(320 * 200)->Arg(640 * 480);

}  // namespace

BENCHMARK_MAIN();
