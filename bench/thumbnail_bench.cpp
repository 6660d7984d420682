// One 256-pixel thumbnail, the library's job without the PNG: of the real
// files, and of generated 640 x 480 FLC files of 100 and 1,000 frames. The
// time must not grow with the frames past those read: compare the two
// lengths. "lit" files show something from frame 0 on, so one record is
// read; "dark" ones are one colour throughout (their indices change, their
// colours do not), so the search reads to its bound of 64 records and scans
// each picture whole. "largest" files are 8192 x 8192, their first frame of
// indices 0 and 1 alternating, then 79 records with no chunk: "dark" ones
// under a black palette, a picture of one colour that the search reads to
// its bound; "lit" ones with 1 white, chosen at once.
//
// Counters: records is the frame records decoded for one thumbnail.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/thumbnail.h"
#include "fli/records.h"
#include "fli/writer.h"

namespace {

namespace writer = fli::writer;
using writer::Bytes;

const std::string TESTDATA = FLI_TESTDATA_DIR;

std::string write_temporary(const Bytes& bytes, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

// 640 x 480, 10 ms a frame: frame k paints line k % 480 with index
// 1 + k % 255. Lit, index k shows grey level k; dark, every index is black.
Bytes generated_animation(int frames, bool dark) {
  constexpr std::uint16_t W = 640, H = 480;
  std::vector<std::uint8_t> colours;
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(dark ? 0 : i);
    colours.insert(colours.end(), {level, level, level});
  }
  std::vector<Bytes> records;
  for (int k = 0; k <= frames; ++k) {
    const auto index = static_cast<std::uint8_t>(1 + k % 255);
    const auto line = static_cast<std::uint16_t>(k % H);
    writer::WordLine painted;
    if (line > 0) painted.opcodes.push_back(writer::skip_lines(line));
    // 640 pixels: two runs of 256 and one of 128, one word repeated.
    painted.packets = {{0, -128, {index, index}}, {0, -128, {index, index}}, {0, -64, {index, index}}};
    std::vector<Bytes> chunks;
    if (k == 0) {
      chunks.push_back(writer::chunk(fli::FLC_COLOR_256, writer::color_payload({{0, colours}})));
      chunks.push_back(writer::chunk(fli::FLI_BLACK, {}));
    }
    chunks.push_back(writer::chunk(fli::FLC_WORD_DELTA, writer::word_delta_payload({painted})));
    records.push_back(writer::frame(chunks));
  }
  return writer::flc_file(
      {.frames = static_cast<std::uint16_t>(frames), .width = W, .height = H, .speed_ms = 10}, records);
}

// 8192 x 8192, 10 ms a frame: frame 0 of 0 and 1 alternating along every
// row (words of 0, 1 repeated), then 79 frames with no chunk.
Bytes largest_animation(bool dark) {
  constexpr std::uint16_t SIDE = 8192;
  const std::uint8_t white = dark ? 0 : 255;
  writer::WordLine line;
  for (int i = 0; i < SIDE / 256; ++i) line.packets.push_back({0, -128, {0, 1}});
  const std::vector<writer::WordLine> lines(SIDE, line);
  std::vector<Bytes> records{writer::frame(
      {writer::chunk(fli::FLC_COLOR_256, writer::color_payload({{0, {0, 0, 0, white, white, white}}})),
       writer::chunk(fli::FLC_WORD_DELTA, writer::word_delta_payload(lines))})};
  for (int k = 1; k <= 80; ++k) records.push_back(writer::frame({}));
  return writer::flc_file({.frames = 80, .width = SIDE, .height = SIDE, .speed_ms = 10}, records);
}

void thumbnail(benchmark::State& state, const std::string& path) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("not there: " + path).c_str());
    return;
  }
  std::uint64_t records = 0;
  for (auto _ : state) {
    base::Result<exporter::ThumbnailReading> result = exporter::read_thumbnail(path, 256);
    if (!result.ok() || !result->thumbnail) {
      state.SkipWithError("no thumbnail");
      return;
    }
    records = result->records_decoded;
    benchmark::DoNotOptimize(result->thumbnail->picture.rgb.data());
  }
  state.counters["records"] = static_cast<double>(records);
}

void BM_ThumbnailRealFli(benchmark::State& state) { thumbnail(state, TESTDATA + "/real/a.fli"); }
BENCHMARK(BM_ThumbnailRealFli)->Unit(benchmark::kMillisecond);

void BM_ThumbnailRealFlc(benchmark::State& state) { thumbnail(state, TESTDATA + "/flc/2422.flc"); }
BENCHMARK(BM_ThumbnailRealFlc)->Unit(benchmark::kMillisecond);

// Arguments: frames, and 1 for dark.
void BM_ThumbnailGenerated(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const bool dark = state.range(1) != 0;
  const std::string path =
      write_temporary(generated_animation(frames, dark),
                      "thumbnail_bench_" + std::to_string(frames) + (dark ? "_dark" : "_lit") + ".flc");
  thumbnail(state, path);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ThumbnailGenerated)
    ->ArgNames({"frames", "dark"})
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Argument: 1 for dark.
void BM_ThumbnailLargest(benchmark::State& state) {
  const bool dark = state.range(0) != 0;
  const std::string path = write_temporary(
      largest_animation(dark), std::string("thumbnail_bench_largest_") + (dark ? "dark" : "lit") + ".flc");
  thumbnail(state, path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ThumbnailLargest)->ArgName("dark")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
