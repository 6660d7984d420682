// The C library's reading (libflic.so.0, through flic.h) beside flitool's own
// (the picture interface, with a sink that takes each picture), for a.fli
// and 2422.flc; and on a 640x480 FLC of word deltas beside a memcpy of the
// same frames' pictures, the limit set by the memory written.
//
// Whole first passes are timed, from opening the file on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fli/records.h"
#include "fli/writer.h"
#include "flic.h"
#include "pictures/pictures.h"
#include "short_changes.h"

namespace {

namespace writer = fli::writer;
using bench::Picture;
using writer::Bytes;

const std::string A_FLI = std::string(FLI_TESTDATA_DIR) + "/real/a.fli";
const std::string FLC_2422 = std::string(FLI_TESTDATA_DIR) + "/flc/2422.flc";
constexpr int WORD_DELTA_FRAMES = 8;

// A first pass through the C interface; the frames read.
std::uint64_t library_pass(flic_file* file) {
  flic_frame frame;
  std::uint64_t frames = 0;
  while (flic_next_frame(file, &frame) == FLIC_OK) {
    benchmark::DoNotOptimize(frame.pixels);
    ++frames;
  }
  return frames;
}

void library_by_path(benchmark::State& state, const std::string& path) {
  std::uint64_t frames = 0;
  for (auto _ : state) {
    flic_file* file = nullptr;
    if (flic_open(path.c_str(), &file) != FLIC_OK) throw std::runtime_error(flic_error_message(file));
    frames += library_pass(file);
    flic_close(file);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

class Taking final : public pictures::PictureSink {
 public:
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    if (picture) {
      benchmark::DoNotOptimize(picture->indices);
      ++pictures_;
    }
    return true;
  }
  std::uint64_t pictures_ = 0;
};

void flitool_by_path(benchmark::State& state, const std::string& path) {
  std::uint64_t frames = 0;
  for (auto _ : state) {
    Taking taking;
    if (pictures::read_pictures(path, 1, &taking).status != pictures::STATUS_READ) {
      throw std::runtime_error("cannot read " + path);
    }
    frames += taking.pictures_;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_LibraryAFli(benchmark::State& state) { library_by_path(state, A_FLI); }
BENCHMARK(BM_LibraryAFli);
void BM_FlitoolAFli(benchmark::State& state) { flitool_by_path(state, A_FLI); }
BENCHMARK(BM_FlitoolAFli);
void BM_Library2422Flc(benchmark::State& state) { library_by_path(state, FLC_2422); }
BENCHMARK(BM_Library2422Flc);
void BM_Flitool2422Flc(benchmark::State& state) { flitool_by_path(state, FLC_2422); }
BENCHMARK(BM_Flitool2422Flc);

constexpr std::uint16_t W = 640, H = 480;

// The ring record is the last delta again: a pass reads every delta.
const bench::WordDeltaAnimation& word_delta_animation() {
  static const bench::WordDeltaAnimation animation =
      bench::make_word_delta_animation(WORD_DELTA_FRAMES, W, H, WORD_DELTA_FRAMES - 1);
  return animation;
}

void BM_LibraryWordDeltas640x480(benchmark::State& state) {
  const Bytes& file = word_delta_animation().file;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    flic_file* f = nullptr;
    if (flic_open_memory(file.data(), file.size(), &f) != FLIC_OK)
      throw std::runtime_error(flic_error_message(f));
    frames += library_pass(f) + 1;  // and the ring record
    flic_close(f);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryWordDeltas640x480);

// The limit: each frame's picture copied once, from pictures apart in memory
// as the decoded ones are.
void BM_MemcpyWordDeltaFrames640x480(benchmark::State& state) {
  const std::vector<Picture>& pictures = word_delta_animation().pictures;
  Picture target(std::size_t{W} * H);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    for (const Picture& picture : pictures) {
      benchmark::DoNotOptimize(picture.data());
      std::memcpy(target.data(), picture.data(), picture.size());
      benchmark::ClobberMemory();
    }
    frames += pictures.size();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyWordDeltaFrames640x480);

}  // namespace

BENCHMARK_MAIN();
