// How fast pictures become an FLI or FLC file: the encoders alone on
// pictures in memory, the whole of `flitool make` on a folder of PNG files
// (reading, encoding, writing), a replacement of 2422.flc made of its own
// frames (make --like), and the shared palette for pictures in red, green
// and blue.
//
// Counters: frames/s is pictures encoded per second; file_bytes the size of
// the file made (original_bytes: the original's, for a replacement). Runs
// that read and write files are timed by the clock on the wall.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/picture.h"
#include "encode/encoder.h"
#include "encode/flc_encoder.h"
#include "encode/make.h"
#include "encode/shared_palette.h"
#include "export/frames.h"
#include "export/runner.h"
#include "platform/machine/video.h"
#include "player/player.h"
#include "player/unattended.h"

namespace {

constexpr std::size_t W = 320, H = 200;

// A picture as the file holds it: indices, and 6-bit palette values.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> palette{};
};

// The pictures as the encoder takes them, 8-bit colours.
std::vector<base::PictureCopy> for_encoder(const std::vector<Picture>& pictures) {
  std::vector<base::PictureCopy> copies;
  for (const Picture& p : pictures) {
    base::PictureCopy copy;
    copy.indices = p.pixels;
    copy.width = static_cast<std::uint32_t>(W);
    copy.height = static_cast<std::uint32_t>(H);
    for (std::size_t i = 0; i < 256; ++i) {
      copy.palette[i] = 0xFF000000u | std::uint32_t{p.palette[i * 3]} << 18 |
                        std::uint32_t{p.palette[i * 3 + 1]} << 10 | std::uint32_t{p.palette[i * 3 + 2]} << 2;
    }
    copies.push_back(std::move(copy));
  }
  return copies;
}

const std::string REAL_FILE = std::string(FLI_TESTDATA_DIR) + "/real/a.fli";

std::string temp_dir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("fli-encode-bench-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The 385 pictures and palettes after each record of a.fli's first pass.
const std::vector<Picture>& real_file_pictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> taken;
    auto on_poll = [&taken] {
      if (fli::playback_counts.records_decoded <= taken.size()) return;
      Picture p;
      p.pixels.assign(platform::display_memory(), platform::display_memory() + W * H);
      std::copy(platform::dac(), platform::dac() + platform::DAC_BYTES, p.palette.begin());
      taken.push_back(std::move(p));
    };
    const fli::PlaybackObserver observer{
        .context = &on_poll, .console_polled = [](void* c) { (*static_cast<decltype(on_poll)*>(c))(); }};
    if (fli::play_unattended(REAL_FILE, {.key_after_passes = 1}, observer) != 0 || taken.size() != 385) {
      throw std::runtime_error("cannot play " + REAL_FILE);
    }
    return taken;
  }();
  return pictures;
}

// 1000 frames: rings whose 48 colours turn one step a frame, and a ball of
// 16 colours that bounces across them, as the demo draws (a colour chunk and
// a small delta a frame).
const std::vector<Picture>& generated_pictures() {
  static const std::vector<Picture> pictures = [] {
    constexpr int FRAMES = 1000;
    std::vector<std::uint8_t> rings(W * H);
    for (std::size_t y = 0; y < H; ++y) {
      for (std::size_t x = 0; x < W; ++x) {
        const double d = std::hypot(static_cast<double>(x) - 160, (static_cast<double>(y) - 100) * 1.2);
        rings[y * W + x] = static_cast<std::uint8_t>(1 + static_cast<int>(d / 4) % 48);
      }
    }
    std::vector<Picture> made;
    for (int f = 0; f < FRAMES; ++f) {
      Picture p;
      p.pixels = rings;
      const int bx = 20 + (f * 3) % 280, by = 20 + std::abs((f * 2) % 320 - 160);
      for (int y = by - 16; y < by + 16; ++y) {
        for (int x = bx - 16; x < bx + 16; ++x) {
          const int r2 = (x - bx) * (x - bx) + (y - by) * (y - by);
          if (y >= 0 && y < static_cast<int>(H) && r2 < 256) {
            p.pixels[static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(64 + r2 / 16);
          }
        }
      }
      for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t turned = i >= 1 && i <= 48 ? 1 + (i - 1 + static_cast<std::size_t>(f)) % 48 : i;
        p.palette[i * 3] = static_cast<std::uint8_t>(turned * 5 % 64);
        p.palette[i * 3 + 1] = static_cast<std::uint8_t>(turned * 11 % 64);
        p.palette[i * 3 + 2] = static_cast<std::uint8_t>(63 - turned % 64);
      }
      made.push_back(std::move(p));
    }
    return made;
  }();
  return pictures;
}

void encode_all(benchmark::State& state, const std::vector<base::PictureCopy>& pictures) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    fli::encode::Encoder encoder;
    for (const base::PictureCopy& p : pictures) {
      if (!encoder.add(p.picture()).fits()) throw std::runtime_error("a picture does not fit");
    }
    const fli::writer::Bytes file = encoder.finish();
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pictures.size()),
                         benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_EncodeRealFilePictures(benchmark::State& state) {
  static const std::vector<base::PictureCopy> pictures = for_encoder(real_file_pictures());
  encode_all(state, pictures);
}
BENCHMARK(BM_EncodeRealFilePictures)->Unit(benchmark::kMillisecond);

void BM_EncodeGenerated1000(benchmark::State& state) {
  static const std::vector<base::PictureCopy> pictures = for_encoder(generated_pictures());
  encode_all(state, pictures);
}
BENCHMARK(BM_EncodeGenerated1000)->Unit(benchmark::kMillisecond);

// `flitool make` on the folder `flitool frames` writes of a.fli.
void BM_MakeRealFileFromPngs(benchmark::State& state) {
  const std::string dir = temp_dir("frames");
  exporter::FramesExporter frames(dir, false);
  exporter::ExportJob job;
  job.input = REAL_FILE;
  const auto exported = exporter::run_export(frames, job);
  if (!exported || exported->status != 0) throw std::runtime_error("cannot export");
  const std::string out = temp_dir("out") + "/a.fli";
  for (auto _ : state) {
    const auto made = fli::encode::make_file(out, {dir});
    if (!made) throw std::runtime_error(made.error().message());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 385, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeRealFileFromPngs)->Unit(benchmark::kMillisecond)->UseRealTime();

// make --like 2422.flc on the folder `flitool frames` writes of it.
void BM_MakeLike2422FromPngs(benchmark::State& state) {
  const std::string original = std::string(FLI_TESTDATA_DIR) + "/flc/2422.flc";
  const std::string dir = temp_dir("2422-frames");
  exporter::FramesExporter frames(dir, false);
  exporter::ExportJob job;
  job.input = original;
  const auto exported = exporter::run_export(frames, job);
  if (!exported || exported->status != 0) throw std::runtime_error("cannot export");
  const std::string out = temp_dir("2422-out") + "/2422.flc";
  fli::encode::MakeOptions options;
  options.like = original;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto made = fli::encode::make_file(out, {dir}, options);
    if (!made) throw std::runtime_error(made.error().message());
    bytes = made->file_bytes;
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["original_bytes"] = static_cast<double>(std::filesystem::file_size(original));
}
BENCHMARK(BM_MakeLike2422FromPngs)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 pictures of 640 x 480 into an FLC file, in memory: shapes that move
// over a still background, a colour cycle of a few entries, every 100th
// frame scattered noise. The FLC encoder and the file's assembly.
void BM_EncodeFlc640x480x1000(benchmark::State& state) {
  constexpr std::uint32_t w = 640, h = 480;
  static const std::vector<base::PictureCopy> pictures = [] {
    std::vector<base::PictureCopy> all;
    std::uint32_t noise = 12345;
    for (std::uint32_t t = 0; t < 1000; ++t) {
      base::PictureCopy p;
      p.width = w;
      p.height = h;
      p.indices.resize(std::size_t{w} * h);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          std::uint8_t v = static_cast<std::uint8_t>(16 + (x / 32 + y / 24) % 8);
          const int dx = static_cast<int>(x) - static_cast<int>((t * 7) % w);
          const int dy = static_cast<int>(y) - static_cast<int>(240 + 200 * std::sin(t * 0.05));
          if (dx * dx + dy * dy < 40 * 40) v = static_cast<std::uint8_t>(64 + (dx * dx + dy * dy) / 100);
          if (t % 100 == 99) v = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
          p.indices[std::size_t{y} * w + x] = v;
        }
      }
      for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t level = i < 8 ? (i + t) % 8 * 32 : i;
        p.palette[i] = 0xFF000000u | level << 16 | (255 - level) << 8 | (level * 3 & 0xFF);
      }
      all.push_back(std::move(p));
    }
    return all;
  }();
  std::size_t bytes = 0;
  for (auto _ : state) {
    fli::encode::FlcEncoder encoder(w, h);
    for (const base::PictureCopy& p : pictures) encoder.add(p.picture());
    fli::writer::FlcHeader header;
    header.frames = static_cast<std::uint16_t>(encoder.frames(true));
    header.width = w;
    header.height = h;
    const fli::writer::Bytes file = fli::writer::flc_file(header, encoder.finish(true));
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFlc640x480x1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One palette for the 1000 generated frames drawn in red, green and blue:
// every frame's colours counted, the palette chosen, every frame put into it.
void BM_SharedPaletteGenerated1000(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> rgba;
  for (const Picture& p : generated_pictures()) {
    std::vector<std::uint8_t> frame;
    frame.reserve(W * H * 4);
    for (const std::size_t v : p.pixels) {
      frame.insert(frame.end(), {static_cast<std::uint8_t>(p.palette[v * 3] << 2),
                                 static_cast<std::uint8_t>(p.palette[v * 3 + 1] << 2),
                                 static_cast<std::uint8_t>(p.palette[v * 3 + 2] << 2), 255});
    }
    rgba.push_back(std::move(frame));
  }
  std::vector<std::uint8_t> indices;
  for (auto _ : state) {
    fli::encode::SharedPalette shared(false);
    for (const auto& frame : rgba)
      if (!shared.add(frame)) throw std::runtime_error("colours not counted");
    if (!shared.choose()) throw std::runtime_error("no palette");
    for (const auto& frame : rgba)
      if (!shared.remap(frame, indices)) throw std::runtime_error("not remapped");
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(rgba.size()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SharedPaletteGenerated1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
