// The bytes a terminal is sent for a.fli's 384 frames in pixels, with sixel
// and with the kitty graphics protocol: each frame sending only what changed
// (the bands of changed cell rows; a frame edit of the changed rectangle),
// beside every frame sent whole. The counters give the bytes of all 384
// frames and the average per frame; the time is that of encoding them all.
// Two terminals: 80 x 24 cells of 10 x 20 pixels and 192 x 54 (1920 x 1080),
// the picture at 4:3 above a status line. Skipped when the file is absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/picture.h"
#include "pictures/pictures.h"
#include "platform/terminal/kitty.h"
#include "platform/terminal/pixel_fit.h"
#include "platform/terminal/sixel.h"

namespace {

const std::string A_FLI = std::string(FLI_TESTDATA_DIR) + "/real/a.fli";

// The pictures of the file's frames; the ring record, which brings the last
// frame back to the first, is left out.
class KeepFrames final : public pictures::PictureSink {
 public:
  void header(const pictures::HeaderFacts& header) override { frame_count = header.frames; }
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    if (!picture || frames.size() == frame_count) return true;
    base::PictureCopy copy;
    copy.assign({picture->indices, picture->width, picture->height, picture->stride, picture->palette});
    frames.push_back(std::move(copy));
    return true;
  }
  std::vector<base::PictureCopy> frames;
  std::size_t frame_count = 0;
};

const std::vector<base::PictureCopy>& a_fli_frames() {
  static const std::vector<base::PictureCopy> frames = [] {
    KeepFrames sink;
    if (std::filesystem::exists(A_FLI)) pictures::read_pictures(A_FLI, 1, &sink);
    return sink.frames;
  }();
  return frames;
}

struct Terminal {
  int columns;
  int rows;
};
constexpr Terminal TERMINALS[] = {{80, 24}, {192, 54}};
constexpr int CELL_WIDTH = 10;
constexpr int CELL_HEIGHT = 20;

template <typename Encoder>
void run_frames(benchmark::State& state, Encoder& encoder, bool whole) {
  const std::vector<base::PictureCopy>& frames = a_fli_frames();
  if (frames.empty()) {
    state.SkipWithError("a.fli is not in the test data");
    return;
  }
  const Terminal terminal = TERMINALS[state.range(0)];
  // The rows above the status line.
  const platform::graphics::PixelFit fit = platform::graphics::fit_pixels(
      {terminal.columns, terminal.rows - 1, CELL_WIDTH, CELL_HEIGHT}, static_cast<int>(frames[0].width),
      static_cast<int>(frames[0].height), {5, 6});
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    encoder.reset();
    for (const base::PictureCopy& frame : frames) {
      if (whole) encoder.reset();
      encoder.encode(frame.picture(), fit, out);
      bytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["picture_width"] = fit.width;
  state.counters["picture_height"] = fit.height;
  state.counters["bytes_all_frames"] = static_cast<double>(bytes) / iterations;
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) / iterations / static_cast<double>(frames.size());
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames.size()) * iterations, benchmark::Counter::kIsRate);
}

void BM_SixelChanges(benchmark::State& state) {
  platform::graphics::SixelEncoder encoder(256);
  run_frames(state, encoder, false);
}
void BM_SixelWhole(benchmark::State& state) {
  platform::graphics::SixelEncoder encoder(256);
  run_frames(state, encoder, true);
}
// A VT340's 16 registers: the nearest of 16 colours.
void BM_Sixel16RegistersChanges(benchmark::State& state) {
  platform::graphics::SixelEncoder encoder(16);
  run_frames(state, encoder, false);
}
void BM_KittyChanges(benchmark::State& state) {
  platform::graphics::KittyEncoder encoder;
  run_frames(state, encoder, false);
}
void BM_KittyWhole(benchmark::State& state) {
  platform::graphics::KittyEncoder encoder;
  run_frames(state, encoder, true);
}

// The argument: the terminal (0: 80 x 24, 1: 192 x 54).
BENCHMARK(BM_SixelChanges)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixelWhole)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sixel16RegistersChanges)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyChanges)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyWhole)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
