// The WebP, video and sprite-sheet exports of real files, read back by the
// outside libraries' own decoders and compared with the pictures the picture
// interface gives. Skipped when the test data is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/run_export.h"
#include "export/sheet_export.h"
#include "export/source_frames.h"
#include "export/video.h"
#include "export/webp.h"
#include "formats/video_reading.h"
#include "formats/webp_reading.h"
#include "mini_json.h"
#include "png_read.h"
#include "test_support.h"

namespace {

const std::filesystem::path TESTDATA = fixture::testdata_dir();

using fixture::Collect;
using fixture::rounded;
using fixture::SourceFrame;

// A failed reading is only recorded here, so the frames gathered before it still come back. The
// fixture then stops if there are none.
std::vector<SourceFrame> source_frames(const std::string& path) {
  Collect collect;
  EXPECT_EQ(pictures::read_pictures(path, 1, &collect).status, pictures::STATUS_READ);
  return collect.frames;
}

// SetUp reads the source frames once and each test exports the same input, so index n in an export
// is checked against frames_[n].
class ShareJobs : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TESTDATA();
    input_ = (TESTDATA / GetParam()).string();
    // A skip here leaves folder_ empty, and TearDown still runs after it.
    if (!std::filesystem::exists(input_)) GTEST_SKIP() << "no test data at " << input_;
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::path(testing::TempDir()) / ("share_jobs_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    frames_ = source_frames(input_);
    // The tests use frames_[0] without checking, so an empty reading must end here.
    ASSERT_FALSE(frames_.empty());
    formats::video::quiet_library_messages();
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  std::string input_;
  std::filesystem::path folder_;
  std::vector<SourceFrame> frames_;
};

TEST_P(ShareJobs, WebpShowsEveryFrameExactlyAtItsTime) {
  exporter::WebpExporter webp({});
  const auto result = fixture::export_file(webp, input_, {out("out.webp")});
  ASSERT_TRUE(result) << result.error().message();
  // The exporter counts source frames, even where libwebp merges some of them.
  EXPECT_EQ(result->frames, frames_.size());

  std::ifstream in(out("out.webp"), std::ios::binary);
  const share_test::Decoded decoded = share_test::decode_webp({std::istreambuf_iterator<char>(in), {}});
  ASSERT_FALSE(decoded.frames.empty());
  ASSERT_EQ(decoded.width, frames_[0].picture.width);
  ASSERT_EQ(decoded.height, frames_[0].picture.height);
  // One frame makes a still picture, which has no loop count or duration.
  const bool still = frames_.size() == 1;
  if (!still) {
    // In WebP a loop count of 0 means the animation repeats without end.
    EXPECT_EQ(decoded.loop_count, 0u);
  }
  // Identical frames in a row are merged by libwebp: each source frame shows
  // from its start in the decoded frame that covers that moment.
  std::size_t n = 0;
  // n runs on across the decoded frames. With source starts of 0, 100 and 200 ms and the first two
  // frames alike, the decoded ends are 200 and 300: the first decoded frame takes n = 0 and 1, the
  // second n = 2.
  int previous_end_ms = 0;
  for (const share_test::DecodedFrame& frame : decoded.frames) {
    for (; n < frames_.size() && (still || rounded(frames_[n].start_ms) < frame.end_ms); ++n) {
      ASSERT_GE(rounded(frames_[n].start_ms), previous_end_ms);
      EXPECT_TRUE(share_test::shows(frame, frames_[n].picture.picture(), 1)) << "frame " << n;
    }
    // A decoded frame ends where a source frame ends.
    if (!still) {
      // The running time is rounded, not each delay: frames of 5/70 s end at 71.43, 142.86 and
      // 214.29 ms, so at 71, 143 and 214, where adding up rounded delays would give 213. n - 1 is
      // the last source frame this decoded frame took.
      EXPECT_EQ(frame.end_ms, rounded(frames_[n - 1].end_ms));
    }
    previous_end_ms = frame.end_ms;
  }
  // An animation that ends too early leaves source frames over, and n short of the count.
  EXPECT_EQ(n, frames_.size());
}

TEST_P(ShareJobs, VideoHasEveryFrameAtItsTimeCloseToTheSource) {
  for (const char* name : {"out.mp4", "out.webm"}) {
    SCOPED_TRACE(name);
    const auto container = formats::video::container_for(name);
    ASSERT_TRUE(container);
    exporter::VideoExporter exporter({.container = *container});
    const auto result = fixture::export_file(exporter, input_, {out(name)});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->frames, frames_.size());
    std::vector<double> psnr_db;
    const auto video = share_test::decode_video(out(name), [&](std::size_t n, const AVFrame& frame) {
      // This leaves only the callback, so a frame too many adds no value. The count of times below
      // then ends the test.
      ASSERT_LT(n, frames_.size());
      psnr_db.push_back(share_test::psnr_against(frame, frames_[n].picture.picture(), 2));
    });
    ASSERT_EQ(video.pts_ms.size(), frames_.size());
    for (std::size_t n = 0; n < frames_.size(); ++n) {
      // The file's times are whole milliseconds and the source's are exact, so a start of 71.43 ms
      // may read back as 71.
      EXPECT_LE(std::abs(static_cast<double>(video.pts_ms[n]) - frames_[n].start_ms), 1.0) << "frame " << n;
      // The codecs lose detail and 4:2:0 halves the colour resolution, so pictures are close
      // rather than equal. 35 dB is a root mean square error of about 4.5 levels in 255.
      EXPECT_GE(psnr_db[n], 35.0) << "frame " << n;
    }
    EXPECT_EQ(video.pixel_format, AV_PIX_FMT_YUV420P);
    // Pixels of 5:6 give 320x200 its 4:3 shape: 320 * 5 / 6 is 266.7 across to 200 down. Other
    // sizes are not checked for shape.
    if (frames_[0].picture.width == 320 && frames_[0].picture.height == 200) {
      // WebM's display width is whole pixels: 533 of 640.
      EXPECT_NEAR(av_q2d(video.sample_aspect), 5.0 / 6.0, 0.5 / video.width);
      if (video.codec == "h264") {
        // H.264 stores the aspect as two whole numbers, so nothing is rounded. av_cmp_q compares
        // values, so 10:12 would be equal too.
        EXPECT_EQ(av_cmp_q(video.sample_aspect, AVRational{5, 6}), 0);
      }
    }
  }
}

TEST_P(ShareJobs, SheetRectanglesAreTheFrames) {
  exporter::SheetExporter exporter({.names = {"in", "in.png", "flitool", "0"}});
  const auto exported = fixture::export_file(exporter, input_, {out("in.png"), out("in.json")});
  ASSERT_TRUE(exported) << exported.error().message();
  const exporter::SheetLayout& layout = exporter.layout();
  ASSERT_EQ(layout.frames, frames_.size());
  // The expected count is the smallest whose square holds all frames: 10 frames need 4 columns, as
  // 3 * 3 is only 9.
  std::uint32_t columns = 0;
  while (columns * columns < frames_.size()) ++columns;
  EXPECT_EQ(layout.columns, columns);
  // Both files read back: the picture by libpng, the description by the
  // tests' own JSON reader, which gives the picture's length in bytes.
  const Png png = read_png(out("in.png"));
  ASSERT_TRUE(png.read);
  ASSERT_EQ(png.width, layout.width);
  // PNG colour type 3 stores palette indices, one byte a pixel here. Otherwise each pixel is read
  // as four bytes.
  const bool indexed = png.color_type == 3;
  std::ifstream json_file(out("in.json"));
  const std::string json{std::istreambuf_iterator<char>(json_file), {}};
  const share_test::Json description = share_test::JsonReader(json).document();
  EXPECT_EQ(description["meta"]["imageBytes"].as_int(),
            static_cast<int>(std::filesystem::file_size(out("in.png"))));
  EXPECT_EQ(description["frames"].items.size(), frames_.size());
  for (std::uint32_t n = 0; n < frames_.size(); ++n) {
    const base::Picture picture = frames_[n].picture.picture();
    bool same = true;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        // No scale is given to the exporter, so one sheet pixel stands for one source pixel.
        const std::uint32_t sx = layout.x_of(n) + x, sy = layout.y_of(n) + y;
        const std::size_t at = std::size_t{sy} * layout.width + sx;
        const std::uint8_t* p = indexed ? &png.palette[png.pixels[at] * 3u] : &png.pixels[at * 4];
        const std::uint32_t colour =
            0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        // The result is gathered over the frame, so a wrong frame gives one failure instead of one
        // for each pixel.
        same = same && colour == picture.colour(x, y);
      }
    }
    EXPECT_TRUE(same) << "frame " << n;
  }
  EXPECT_EQ(description["frames"].items.back()["filename"].text, "in " + std::to_string(frames_.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(RealFiles, ShareJobs,
                         testing::Values("real/a.fli", "flc/2422.flc", "flc/hopper.fli"),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // and each must be unique. A new file whose stem has a dash, or repeats
                           // another stem, needs a different rule here.
                           std::string name = std::filesystem::path(info.param).stem().string();
                           return name;
                         });

}  // namespace
