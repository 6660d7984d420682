// flitool apng as users run it: the file read back by a reading of the
// format written here (formats/apng_reading.h), every frame compared with
// the picture flitool frames writes for it, and every duration with the
// running sum of the file's delays; then read again by Pillow, when it is
// there. Generated files always, the real ones when the test data is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "encode/simple_coders.h"
#include "export/source_frames.h"
#include "fli/format.h"
#include "fli/writer.h"
#include "formats/apng_reading.h"
#include "png_read.h"
#include "report.h"
#include "tools/flitool_support.h"

namespace {

namespace writer = fli::writer;
using fixture::rounded;
using fixture::run_tool;

writer::Bytes ramp_palette(std::uint32_t shift, bool six_bits) {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (std::uint32_t c : {i, 255 - i, (i * 3 + shift) % 256}) {
      rgb.push_back(static_cast<std::uint8_t>(six_bits ? c / 4 : c));
    }
  }
  return writer::color_payload({{0, rgb}});
}

// 320 x 200, speed 0 (every frame 1/60 s): bands that move over a ramp, one
// frame the same as the one before, one palette throughout.
std::string generated_fli() {
  constexpr std::uint16_t WIDTH = 320, HEIGHT = 200, FRAMES = 6;
  std::vector<writer::Bytes> records;
  records.push_back(writer::frame(
      {writer::chunk(fli::FLI_COLOR, ramp_palette(0, true), true), writer::chunk(fli::FLI_BLACK, {})}));
  for (std::uint32_t n = 1; n < FRAMES; ++n) {
    if (n == 4) {
      records.push_back(writer::frame({}));
      continue;
    }
    std::vector<std::uint8_t> pixels(std::size_t{WIDTH} * HEIGHT);
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        const bool band = (x + n * 20) % 80 < 16 && y > 40 * n;
        pixels[std::size_t{y} * WIDTH + x] =
            static_cast<std::uint8_t>(band ? 250 - n : (x / 40 + y / 10) % 240 + 1);
      }
    }
    records.push_back(
        writer::frame({writer::chunk(fli::FLI_BRUN, fli::encode::brun_picture(pixels, WIDTH), true)}));
  }
  records.push_back(writer::frame({writer::chunk(fli::FLI_BLACK, {})}));
  return fixture::write_temp_file(writer::fli_file({.frames = FRAMES, .speed = 0}, records), "gen.fli");
}

// `width` x `height` pixels of `value` but a block at `at`.
std::vector<std::uint8_t> block_picture(std::uint16_t width, std::uint16_t height, std::uint32_t at,
                                        std::uint8_t value) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 256);
  for (std::uint32_t y = 2; y < 6; ++y) {
    for (std::uint32_t x = at; x < at + 4 && x < width; ++x) pixels[y * width + x] = value;
  }
  return pixels;
}

// 24 x 16: its palette changes at the third frame, both showing all 256
// entries (so the APNG is in red, green and blue), frames of their own delays and of the header's 100 s,
// past what a delay in milliseconds holds, and a frame that changes nothing.
std::string generated_flc() {
  constexpr std::uint16_t W = 24, H = 16;
  std::vector<writer::Bytes> records;
  records.push_back(writer::frame({writer::chunk(fli::FLC_COLOR_256, ramp_palette(0, false)),
                                   writer::chunk(fli::FLI_COPY, block_picture(W, H, 0, 200))},
                                  {.delay_ms = 7}));
  records.push_back(writer::frame({writer::chunk(fli::FLI_COPY, block_picture(W, H, 5, 200))}));
  records.push_back(writer::frame({writer::chunk(fli::FLC_COLOR_256, ramp_palette(90, false)),
                                   writer::chunk(fli::FLI_COPY, block_picture(W, H, 9, 201))},
                                  {.delay_ms = 13}));
  records.push_back(writer::frame({}, {.delay_ms = 65535}));
  records.push_back(writer::frame({}));
  return fixture::write_temp_file(
      writer::flc_file({.frames = 4, .width = W, .height = H, .speed_ms = 100000}, records), "gen.flc");
}

// 8 x 8, each frame 70001 ms: no unit of the format holds it whole. The
// palette changes, but the 128 colours shown fit one.
std::string generated_long() {
  std::vector<writer::Bytes> records;
  records.push_back(writer::frame({writer::chunk(fli::FLC_COLOR_256, ramp_palette(0, false)),
                                   writer::chunk(fli::FLI_COPY, block_picture(8, 8, 0, 100))}));
  records.push_back(writer::frame({writer::chunk(fli::FLC_COLOR_256, ramp_palette(7, false)),
                                   writer::chunk(fli::FLI_COPY, block_picture(8, 8, 4, 100))}));
  records.push_back(writer::frame({}));
  return fixture::write_temp_file(
      writer::flc_file({.frames = 2, .width = 8, .height = 8, .speed_ms = 70001}, records), "long.flc");
}

class ApngCommand : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string name = GetParam();
    if (name == "gen.fli") {
      input_ = generated_fli();
    } else if (name == "gen.flc") {
      input_ = generated_flc();
    } else if (name == "long.flc") {
      input_ = generated_long();
    } else {
      input_ = fixture::testdata_path(name);
      if (!std::filesystem::exists(input_)) GTEST_SKIP() << "no test data at " << input_;
    }
    folder_ =
        std::filesystem::path(testing::TempDir()) /
        ("apng_" + std::to_string(getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(pictures::read_pictures(input_, 1, &source_).status, pictures::STATUS_READ);
    ASSERT_FALSE(source_.frames.empty());
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  // Indexed when every frame has the first one's palette, or the colours
  // the frames show fit in one; else red, green and blue.
  int colour_type() const {
    std::set<std::uint32_t> colours;
    bool one_palette = true;
    for (const auto& frame : source_.frames) {
      one_palette = one_palette && frame.picture.palette == source_.frames[0].picture.palette;
      for (const std::uint8_t index : frame.picture.indices) colours.insert(frame.picture.palette[index]);
    }
    return one_palette || colours.size() <= 256 ? 3 : 2;
  }

  std::string input_;
  std::filesystem::path folder_;
  fixture::Collect source_;
};

// Source frame n as flitool frames wrote it, each pixel's colour.
std::vector<std::uint32_t> written_frame(const std::string& folder, std::size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%04zu.png", n);
  const Png png = read_png(folder + name);
  EXPECT_TRUE(png.read) << name;
  std::vector<std::uint32_t> colours;
  for (const std::uint8_t index : png.pixels) {
    const std::uint8_t* entry = &png.palette[std::size_t{index} * 3];
    colours.push_back(0xFF000000u | std::uint32_t{entry[0]} << 16 | std::uint32_t{entry[1]} << 8 | entry[2]);
  }
  return colours;
}

TEST_P(ApngCommand, EveryFrameExactAtTheRunningSumOfItsDelays) {
  const fixture::ToolRun run = run_tool({"apng", input_, out("a.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            flitool::count_of(source_.frames.size(), "frame") + " written to " + out("a.png") + "\n");
  ASSERT_EQ(run_tool({"frames", input_, out("frames")}).status, 0);

  const share_test::Apng apng = share_test::read_apng(fixture::read_file(out("a.png")));
  ASSERT_EQ(apng.error, "");
  EXPECT_TRUE(apng.first_frame_in_idat);
  EXPECT_EQ(apng.plays, 0u);
  EXPECT_EQ(apng.colour_type, colour_type());
  ASSERT_EQ(apng.width, source_.frames[0].picture.width);
  ASSERT_EQ(apng.height, source_.frames[0].picture.height);
  // A frame longer than the format's field is written as the same picture
  // again: each source frame is one or more APNG frames, all showing it,
  // whose durations end at the running sum.
  std::size_t k = 0;
  std::int64_t end_ms = 0;
  for (std::size_t n = 0; n < source_.frames.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::vector<std::uint32_t> expected = written_frame(out("frames"), n);
    const std::int64_t source_end = rounded(source_.frames[n].end_ms);
    do {
      ASSERT_LT(k, apng.frames.size());
      const share_test::ApngFrame& frame = apng.frames[k++];
      ASSERT_NE(frame.delay_num, 0u);
      ASSERT_EQ(1000 % frame.delay_den, 0u);
      end_ms += std::int64_t{frame.delay_num} * (1000 / frame.delay_den);
      EXPECT_TRUE(frame.canvas == expected);
    } while (end_ms < source_end);
    EXPECT_EQ(end_ms, source_end);
  }
  EXPECT_EQ(k, apng.frames.size());
}

TEST_P(ApngCommand, ScaledAndOnce) {
  ASSERT_EQ(run_tool({"apng", input_, out("a.png"), "--scale", "2", "--once"}).status, 0);
  const share_test::Apng apng = share_test::read_apng(fixture::read_file(out("a.png")));
  ASSERT_EQ(apng.error, "");
  EXPECT_EQ(apng.plays, 1u);
  const base::Picture last = source_.frames.back().picture.picture();
  ASSERT_EQ(apng.width, last.width * 2);
  ASSERT_EQ(apng.height, last.height * 2);
  bool same = true;
  for (std::uint32_t y = 0; y < apng.height; ++y) {
    for (std::uint32_t x = 0; x < apng.width; ++x) {
      same = same && apng.frames.back().canvas[std::size_t{y} * apng.width + x] == last.colour(x / 2, y / 2);
    }
  }
  EXPECT_TRUE(same);
}

// Pillow, a reader of its own, gives the same pictures and durations.
TEST_P(ApngCommand, PillowReadsTheSameFrames) {
  if (fixture::run_program({"/usr/bin/python3", "-c", "import PIL"}).status != 0) {
    GTEST_SKIP() << "no Pillow for /usr/bin/python3";
  }
  ASSERT_EQ(run_tool({"apng", input_, out("a.png")}).status, 0);
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for i in range(im.n_frames):\n  im.seek(i)\n"
      "  open('%s/%d.rgb' % (sys.argv[2], i), 'wb').write(im.convert('RGB').tobytes())\n"
      "  print(im.info['duration'])\n";
  const fixture::ProgramRun pillow =
      fixture::run_program({"/usr/bin/python3", "-c", script, out("a.png"), folder_.string()});
  ASSERT_EQ(pillow.status, 0) << pillow.err;
  std::istringstream durations(pillow.out);
  std::size_t k = 0;
  double end_ms = 0;
  for (std::size_t n = 0; n < source_.frames.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const base::Picture picture = source_.frames[n].picture.picture();
    std::vector<std::uint8_t> expected;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        const std::uint32_t c = picture.colour(x, y);
        expected.insert(expected.end(), {static_cast<std::uint8_t>(c >> 16),
                                         static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
      }
    }
    do {
      double ms = 0;
      ASSERT_TRUE(durations >> ms);
      end_ms += ms;
      EXPECT_TRUE(fixture::read_file(out(std::to_string(k++) + ".rgb")) == expected);
    } while (rounded(end_ms) < rounded(source_.frames[n].end_ms));
    EXPECT_EQ(rounded(end_ms), rounded(source_.frames[n].end_ms));
  }
  double extra = 0;
  EXPECT_FALSE(durations >> extra);
}

INSTANTIATE_TEST_SUITE_P(Files, ApngCommand,
                         testing::Values("gen.fli", "gen.flc", "long.flc", "real/a.fli", "flc/2422.flc",
                                         "flc/hopper.fli"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
