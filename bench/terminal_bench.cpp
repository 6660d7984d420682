// The terminal's drawing, which runs at every frame shown in a terminal: a
// frame drawn whole (as after a resize, every cell written) and a frame in
// which every cell changed, for the player's 320 x 200 in 80 x 24 cells and a
// 1024 x 1024 picture in 200 x 60, in either colour mode; and the terminal
// view's copy of a picture over the bound it keeps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/terminal_frame.h"
#include "platform/views/kept_picture.h"

namespace {

struct Sizes {
  int width;
  int height;
  int columns;
  int rows;
};
constexpr Sizes SIZES[] = {{320, 200, 80, 24}, {1024, 1024, 200, 60}};

std::vector<std::uint32_t> ramp_palette() {
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t i = 0; i < 256; ++i)
    palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | (i * 7 & 0xFF);
  return palette;
}

// Diagonal stripes that move by `shift`: every cell changes from one shift to
// the next.
std::vector<std::uint8_t> stripes(int width, int height, int shift) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>((x + y) / 3 + shift * 40);
    }
  }
  return pixels;
}

void run_frames(benchmark::State& state, bool whole) {
  const platform::ColourMode mode =
      state.range(0) == 24 ? platform::ColourMode::Direct24 : platform::ColourMode::Palette256;
  const Sizes sizes = SIZES[state.range(1)];
  const platform::TerminalLayout layout =
      platform::terminal_view_layout(sizes.columns, sizes.rows, sizes.width, sizes.height,
                                     platform::shown_shape(sizes.width, sizes.height, {1, 1}));
  const std::vector<std::uint32_t> palette = ramp_palette();
  const std::vector<std::uint8_t> pictures[2] = {stripes(sizes.width, sizes.height, 0),
                                                 stripes(sizes.width, sizes.height, 1)};
  platform::TerminalShown shown;
  std::string out;
  std::size_t next = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (whole) shown.known = false;
    const base::Picture picture{pictures[next].data(), static_cast<std::uint32_t>(sizes.width),
                                static_cast<std::uint32_t>(sizes.height),
                                static_cast<std::size_t>(sizes.width), palette.data()};
    platform::terminal_frame(layout, mode, picture, "status", shown, out);
    bytes += out.size();
    next ^= 1;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_TerminalFrameWhole(benchmark::State& state) { run_frames(state, true); }
void BM_TerminalFrameEveryCellChanged(benchmark::State& state) { run_frames(state, false); }

// Arguments: the colour mode (24 or 256 colours), then the sizes.
BENCHMARK(BM_TerminalFrameWhole)->ArgsProduct({{24, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalFrameEveryCellChanged)->ArgsProduct({{24, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);

// 8192 x 8192 pixels, the FLC decoder's largest square, kept at every 8th.
void BM_KeepLargePicture(benchmark::State& state) {
  const std::uint32_t side = 8192;
  const std::vector<std::uint8_t> pixels = stripes(side, side, 0);
  const std::vector<std::uint32_t> palette = ramp_palette();
  platform::KeptPicture kept;
  for (auto _ : state) {
    platform::keep_picture({pixels.data(), side, side, side, palette.data()}, kept);
    benchmark::DoNotOptimize(kept.copy.indices.data());
  }
}
BENCHMARK(BM_KeepLargePicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
