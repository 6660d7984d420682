// The shared exports at library level: the time and size of the WebP and
// video of a.fli, 2422.flc (skipped when the test data is absent) and a
// generated 640 x 480 FLC of 1,000 frames, and where the time goes.
//
// Counters: bytes is the output's size; decode_s, convert_s and encode_s
// split one export's time into reading the file (decoding and the rest of
// the job), pictures into the format's pixels, and the encoder with its
// container. BM_Decode is the reading alone, for comparison. cpu_s is the
// process's CPU time, user and system, on every thread: on a loaded machine
// it says more than the wall time.
//
// BM_WebpKeptHeap is the WebP export as flitool runs it, with freed memory
// kept in the heap (base/heap.h); it runs last, since that setting holds for
// the rest of the process. Against BM_Webp, it shows what the setting saves:
// less than in a fresh flitool, since glibc here has already raised its own
// thresholds after the large blocks freed before (the generated file's
// making among them).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/heap.h"
#include "encode/simple_coders.h"
#include "export/runner.h"
#include "export/video.h"
#include "export/webp.h"
#include "fli/records.h"
#include "fli/writer.h"
#include "formats/video/yuv.h"

namespace {

namespace writer = fli::writer;

const std::filesystem::path TESTDATA = FLI_TESTDATA_DIR;
const std::filesystem::path FOLDER =
    std::filesystem::temp_directory_path() / ("share_bench_" + std::to_string(getpid()));

// 1,000 frames of 640 x 480 at 40 ms: a shaded background and a ball that
// crosses it, a palette that shifts every hundred frames.
const std::string& generated_flc() {
  static const std::string path = [] {
    constexpr std::uint16_t W = 640, H = 480;
    constexpr int FRAMES = 1000;
    std::vector<std::uint8_t> background(std::size_t{W} * H);
    for (std::size_t y = 0; y < H; ++y) {
      for (std::size_t x = 0; x < W; ++x)
        background[y * W + x] = static_cast<std::uint8_t>((x / 4 + y / 3) % 192);
    }
    std::vector<writer::Bytes> records;
    std::vector<std::uint8_t> before(background.size(), 0);
    for (int n = 0; n < FRAMES; ++n) {
      std::vector<std::uint8_t> after = background;
      const double t = n / 40.0;
      const int cx = static_cast<int>(320 + 260 * std::sin(t)),
                cy = static_cast<int>(240 + 180 * std::cos(t * 1.3));
      for (int y = cy - 40; y < cy + 40; ++y) {
        for (int x = cx - 40; x < cx + 40; ++x) {
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 1600) {
            after[static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(192 + (x + y) % 64);
          }
        }
      }
      std::vector<writer::Bytes> chunks;
      if (n % 100 == 0) {
        writer::ColorPacket packet{0, {}};
        for (int i = 0; i < 256; ++i) {
          packet.rgb.push_back(static_cast<std::uint8_t>((i * 3 + n / 4) % 256));
          packet.rgb.push_back(static_cast<std::uint8_t>(i));
          packet.rgb.push_back(static_cast<std::uint8_t>(255 - i));
        }
        chunks.push_back(writer::chunk(fli::FLC_COLOR_256, writer::color_payload({packet})));
      }
      chunks.push_back(writer::chunk(fli::FLC_WORD_DELTA, fli::encode::word_delta(before, after, W, H)));
      records.push_back(writer::frame(chunks));
      before = after;
    }
    std::filesystem::create_directories(FOLDER);
    const std::string name = (FOLDER / "generated.flc").string();
    const writer::Bytes bytes =
        writer::flc_file({.frames = FRAMES, .width = W, .height = H, .speed_ms = 40}, records);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return name;
  }();
  return path;
}

std::string input(const std::string& which) {
  if (which == "generated") return generated_flc();
  return (TESTDATA / which).string();
}

base::Result<exporter::ExportResult> run(exporter::Exporter& exporter, const std::string& path,
                                         const std::string& out = "") {
  exporter::ExportJob job;
  job.input = path;
  if (!out.empty()) job.outputs = {out};
  return exporter::run_export(exporter, job);
}

// Reads the file through the exports' own runner and does nothing more.
class Discard : public exporter::Exporter {
 public:
  base::Result<exporter::Reading> begin(const exporter::FileFacts&, exporter::Outputs) override {
    return exporter::Reading::Go;
  }
  base::Result<exporter::Reading> frame(const base::Picture&, const exporter::FrameTime&) override {
    ++frames_;
    return exporter::Reading::Go;
  }
  base::Status end(exporter::Outputs) override { return {}; }
  std::uint32_t frames_done() const override { return frames_; }

 private:
  std::uint32_t frames_ = 0;
};

void BM_Decode(benchmark::State& state, const std::string& which) {
  const std::string path = input(which);
  if (!std::filesystem::exists(path)) return state.SkipWithError("no test data");
  for (auto _ : state) {
    Discard discard;
    const auto result = run(discard, path);
    if (!result) return state.SkipWithError("cannot read");
    state.counters["frames"] = result->frames;
  }
}

// Keeps every picture, so that conversion can be timed alone.
class Keep final : public Discard {
 public:
  base::Result<exporter::Reading> frame(const base::Picture& picture,
                                        const exporter::FrameTime& time) override {
    pictures.emplace_back(picture);
    return Discard::frame(picture, time);
  }
  std::vector<base::PictureCopy> pictures;
};

// The video's conversion alone, on one thread: every picture of the file to
// 4:2:0 planes at scale 2. In a whole export the encoder's own threads run
// beside it, so its share of the wall time there is larger.
void BM_ConvertYuv420(benchmark::State& state, const std::string& which) {
  const std::string path = input(which);
  if (!std::filesystem::exists(path)) return state.SkipWithError("no test data");
  Keep keep;
  if (!run(keep, path)) return state.SkipWithError("cannot read");
  const std::uint32_t width = keep.pictures.front().width * 2, height = keep.pictures.front().height * 2;
  std::vector<std::uint8_t> y(std::size_t{width} * height), cb(y.size() / 4), cr(y.size() / 4);
  for (auto _ : state) {
    for (const auto& picture : keep.pictures) {
      formats::video::picture_to_yuv(picture.picture(), 2, true,
                                     {y.data(), cb.data(), cr.data(), width, width / 2});
      benchmark::DoNotOptimize(y.data());
    }
  }
  state.counters["frames"] = static_cast<double>(keep.pictures.size());
}

// User and system time of every thread so far.
double process_cpu_s() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename MakeExporter>
void time_export(benchmark::State& state, const std::string& which, const std::string& out_name,
                 MakeExporter make) {
  const std::string path = input(which);
  if (!std::filesystem::exists(path)) return state.SkipWithError("no test data");
  std::filesystem::create_directories(FOLDER);
  const std::string out = (FOLDER / out_name).string();
  for (auto _ : state) {
    auto exporter = make(out_name);
    const double cpu_before_s = process_cpu_s();
    const base::SteadyNanoseconds started = base::steady_now_ns();
    const base::Result<exporter::ExportResult> result = run(*exporter, path, out);
    const double total_s = static_cast<double>(base::steady_now_ns() - started) / 1e9;
    state.counters["cpu_s"] = process_cpu_s() - cpu_before_s;
    if (!result) return state.SkipWithError(result.error().message().c_str());
    const exporter::WritingTimes times = exporter->times();
    const double convert_s = static_cast<double>(times.conversion_ns) / 1e9;
    const double encode_s = static_cast<double>(times.encoding_ns) / 1e9;
    state.counters["frames"] = result->frames;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    state.counters["decode_s"] = total_s - convert_s - encode_s;
    state.counters["convert_s"] = convert_s;
    state.counters["encode_s"] = encode_s;
  }
}

void BM_Webp(benchmark::State& state, const std::string& which) {
  time_export(state, which, "out.webp", [](const std::string&) {
    return std::make_unique<exporter::WebpExporter>(exporter::WebpRequest{});
  });
}

void BM_WebpKeptHeap(benchmark::State& state, const std::string& which) {
  base::keep_freed_memory();
  BM_Webp(state, which);
}

void BM_Video(benchmark::State& state, const std::string& which, const std::string& out_name) {
  formats::video::quiet_library_messages();
  time_export(state, which, out_name, [](const std::string& name) {
    return std::make_unique<exporter::VideoExporter>(
        exporter::VideoRequest{.container = *formats::video::container_for(name)});
  });
}

// Whole exports take seconds: one run each, timed on the wall.
#define SHARE_BENCH(name, ...) \
  BENCHMARK_CAPTURE(name, __VA_ARGS__)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)

SHARE_BENCH(BM_Decode, a_fli, "real/a.fli");
SHARE_BENCH(BM_Decode, flc_2422, "flc/2422.flc");
SHARE_BENCH(BM_Decode, generated_640x480x1000, "generated");
SHARE_BENCH(BM_ConvertYuv420, a_fli, "real/a.fli");
SHARE_BENCH(BM_ConvertYuv420, flc_2422, "flc/2422.flc");
SHARE_BENCH(BM_ConvertYuv420, generated_640x480x1000, "generated");
SHARE_BENCH(BM_Webp, a_fli, "real/a.fli");
SHARE_BENCH(BM_Webp, flc_2422, "flc/2422.flc");
SHARE_BENCH(BM_Webp, generated_640x480x1000, "generated");
SHARE_BENCH(BM_Video, a_fli_mp4, "real/a.fli", "out.mp4");
SHARE_BENCH(BM_Video, a_fli_webm, "real/a.fli", "out.webm");
SHARE_BENCH(BM_Video, flc_2422_mp4, "flc/2422.flc", "out.mp4");
SHARE_BENCH(BM_Video, flc_2422_webm, "flc/2422.flc", "out.webm");
SHARE_BENCH(BM_Video, generated_640x480x1000_mp4, "generated", "out.mp4");
SHARE_BENCH(BM_Video, generated_640x480x1000_webm, "generated", "out.webm");
// Last: the heap's setting holds from here on.
SHARE_BENCH(BM_WebpKeptHeap, a_fli, "real/a.fli");
SHARE_BENCH(BM_WebpKeptHeap, flc_2422, "flc/2422.flc");
SHARE_BENCH(BM_WebpKeptHeap, generated_640x480x1000, "generated");

// Removes the outputs and the generated file once every benchmark has run.
struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FOLDER, ignored);
  }
} remove_folder;

}  // namespace
BENCHMARK_MAIN();
