// Videos read back with FFmpeg's demuxers and decoders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "export/frame_durations.h"
#include "formats/video/video_writer.h"
#include "formats/video/yuv.h"
#include "generated_frames.h"
#include "video_reading.h"

namespace {

using formats::video::Container;
using formats::video::VideoOptions;
using formats::video::VideoWriter;

// Fixture that gives each test its own scratch folder, named from the process id and the test's
// name, so tests running side by side in several processes never write over each other's files.
// The folder and all in it go when the test ends.
class VideoWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    formats::video::quiet_library_messages();
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("video_writer_test_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

struct Written {
  // One entry for each frame handed to the writer: the sum of the durations of the frames before
  // it, so the first is 0.
  std::vector<std::int64_t> starts_ms;
  // The scale the writer settled on, which can differ from the one in the options; it stays 0 if
  // the writer did not open.
  std::uint32_t scale = 0;
};

// Writes `frames` to `out` and gives each frame's start.
Written write_video(base::OutputFile& out, const std::vector<share_test::GeneratedFrame>& frames,
                    const VideoOptions& options) {
  Written written;
  const auto& first = frames.front().picture;
  auto writer = VideoWriter::open(out, first.width, first.height, options);
  // An ASSERT returns without a value, which a function returning Written cannot do, so the
  // failure is recorded by hand and an empty result goes back.
  if (!writer) {
    ADD_FAILURE() << writer.error().message();
    return written;
  }
  written.scale = writer->scale();
  exporter::FrameDurations durations;
  for (const auto& frame : frames) {
    // The total has to be read before next_ms, which adds this frame's own duration to it; the
    // other way round, every entry would be the frame's end.
    written.starts_ms.push_back(durations.total_ms());
    const base::Status added = writer->add(frame.picture.picture(), durations.next_ms(frame.delay));
    EXPECT_TRUE(added) << added.error().message();
  }
  const base::Status finished = writer->finish();
  EXPECT_TRUE(finished) << finished.error().message();
  return written;
}

// Decodes `path` and checks it against `frames`.
void expect_video_of(const std::string& path, const std::vector<share_test::GeneratedFrame>& frames,
                     const Written& written, AVPixelFormat pixel_format) {
  std::vector<double> psnr_db;
  const auto video = share_test::decode_video(path, [&](std::size_t n, const AVFrame& frame) {
    // This ends only the lambda, not the decoding. It keeps a surplus frame from indexing past
    // `frames`; the count check after decoding then fails the test.
    ASSERT_LT(n, frames.size());
    psnr_db.push_back(share_test::psnr_against(frame, frames[n].picture.picture(), written.scale));
  });
  // Fatal, because the loop below indexes the decoded times by the number of source frames.
  ASSERT_EQ(video.pts_ms.size(), frames.size());
  for (std::size_t n = 0; n < frames.size(); ++n) {
    EXPECT_NEAR(static_cast<double>(video.pts_ms[n]), static_cast<double>(written.starts_ms[n]), 1.0)
        << "frame " << n;
    // The codecs here are lossy, so closeness is asked for rather than equality. With a peak of
    // 255, 35 dB is a mean squared error of about 20.6, or some 4.5 levels a sample.
    EXPECT_GE(psnr_db[n], 35.0) << "frame " << n;
  }
  EXPECT_EQ(video.pixel_format, pixel_format);
  // The name is searched, not compared, so that both "vp9" and "libvpx-vp9" match. Rounding the
  // display width moves it by half a pixel at most, hence the tolerance of 0.5 / width: 80 x 5/6
  // is 66.67, stored as 67, and 67/80 is 0.8375, within 0.00625 of 0.8333.
  if (video.codec.find("vp9") != std::string::npos) {
    // WebM gives the shape as a display width in whole pixels, so the ratio
    // is as near 5:6 as the nearest width makes it.
    EXPECT_NEAR(av_q2d(video.sample_aspect), 5.0 / 6.0, 0.5 / video.width);
  } else {
    EXPECT_EQ(video.sample_aspect.num, 5);
    EXPECT_EQ(video.sample_aspect.den, 6);
  }
  // The tags have to agree with the conversion the Yuv test pins down (BT.709 weights, black at 16
  // and white at 235); a player relying on wrong tags would show shifted colours.
  EXPECT_EQ(video.colour_space, AVCOL_SPC_BT709);
  EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);
  EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
  EXPECT_EQ(video.width, static_cast<int>(frames.front().picture.width * written.scale));
}

TEST_F(VideoWriterTest, EveryFrameWithItsTimestampInEachContainer) {
  // Delays of 0 to 9 hundredths: 0 is 1/60 s.
  const auto frames = share_test::generated_frames(20, 40, 24);
  for (const char* name : {"out.mp4", "out.webm", "out.mkv"}) {
    SCOPED_TRACE(name);
    auto out = base::OutputFile::create(path(name));
    ASSERT_TRUE(out) << out.error().message();
    const auto container = formats::video::container_for(name);
    ASSERT_TRUE(container);
    const Written written =
        write_video(*out, frames, VideoOptions{.container = *container, .sample_aspect = {5, 6}});
    // The file is opened again by its path only after the commit.
    ASSERT_TRUE(out->commit());
    // No scale was asked for. With 4:2:0 the writer doubles the picture, 40x24 to 80x48, so each
    // source pixel fills a whole 2 x 2 block and keeps its own chroma.
    EXPECT_EQ(written.scale, 2u);
    expect_video_of(path(name), frames, written, AV_PIX_FMT_YUV420P);
  }
}

TEST_F(VideoWriterTest, FullChromaAtScaleOne) {
  const auto frames = share_test::generated_frames(6, 21, 13);  // odd sides need full chroma
  auto out = base::OutputFile::create(path("full.mkv"));
  ASSERT_TRUE(out);
  const Written written = write_video(
      *out, frames, VideoOptions{.container = Container::Matroska, .yuv444 = true, .sample_aspect = {5, 6}});
  ASSERT_TRUE(out->commit());
  // With full chroma no pixel shares its chroma with a neighbour, so the writer's own choice is
  // not to enlarge.
  EXPECT_EQ(written.scale, 1u);
  expect_video_of(path("full.mkv"), frames, written, AV_PIX_FMT_YUV444P);
}

// FFV1 in Matroska gives back every pixel exactly, at any scale and any
// size, odd sides too; it is refused in the other containers.
TEST_F(VideoWriterTest, LosslessGivesBackEveryPixelExactly) {
  const auto frames = share_test::generated_frames(12, 21, 13);
  // 0 leaves the choice to the writer, which takes 1; 3 is used as given and makes 63x39, so the
  // sides are odd in both rounds.
  for (const std::uint32_t scale : {0u, 3u}) {
    SCOPED_TRACE(scale);
    auto out = base::OutputFile::create(path("exact.mkv"));
    ASSERT_TRUE(out);
    const Written written = write_video(
        *out, frames,
        VideoOptions{
            .container = Container::Matroska, .scale = scale, .lossless = true, .sample_aspect = {5, 6}});
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(written.scale, scale == 0 ? 1u : scale);
    // Differences are counted and checked once, so a bad frame gives one failure with a number
    // instead of one for each pixel.
    std::size_t differing = 0;
    const auto video = share_test::decode_video(path("exact.mkv"), [&](std::size_t n, const AVFrame& frame) {
      ASSERT_LT(n, frames.size());
      // The loop below relies on this layout: four bytes a pixel, blue first, then green, red and
      // an unused byte.
      ASSERT_EQ(frame.format, AV_PIX_FMT_BGR0);
      const base::Picture picture = frames[n].picture.picture();
      for (std::uint32_t y = 0; y < picture.height * written.scale; ++y) {
        for (std::uint32_t x = 0; x < picture.width * written.scale; ++x) {
          // Rows are stepped by linesize, since FFmpeg may pad them beyond width * 4 bytes.
          const std::uint8_t* p = frame.data[0] + y * static_cast<std::uint32_t>(frame.linesize[0]) + x * 4;
          const std::uint32_t colour =
              0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
          // Dividing by the scale leads back to the source pixel: at scale 3, columns 3 to 5 all
          // come from column 1. The unused fourth byte is not read; the colour is built as opaque
          // to match the palette's form.
          differing += colour != picture.colour(x / written.scale, y / written.scale) ? 1u : 0u;
        }
      }
    });
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(video.codec, "ffv1");
    ASSERT_EQ(video.pts_ms.size(), frames.size());
    // Unlike the lossy check, this allows no millisecond of difference.
    for (std::size_t n = 0; n < frames.size(); ++n) EXPECT_EQ(video.pts_ms[n], written.starts_ms[n]) << n;
    // The pixels are stored as RGB with no conversion to luma and chroma, so the space is RGB and
    // the range the full 0 to 255.
    EXPECT_EQ(video.colour_space, AVCOL_SPC_RGB);
    EXPECT_EQ(video.range, AVCOL_RANGE_JPEG);
    EXPECT_EQ(video.sample_aspect.num, 5);
    EXPECT_EQ(video.sample_aspect.den, 6);
  }
  for (const Container container : {Container::Mp4, Container::WebM}) {
    auto out = base::OutputFile::create(path("exact.other"));
    ASSERT_TRUE(out);
    // The container comes from the options, not from the file's name, and 8x8 is even, so the size
    // cannot be what is refused.
    const auto refused =
        VideoWriter::open(*out, 8, 8, VideoOptions{.container = container, .lossless = true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().what, "a lossless video is FFV1 in Matroska (.mkv)");
  }
}

// A pipe cannot be sought back into: MP4 goes fragmented, Matroska and WebM
// as they are.
TEST_F(VideoWriterTest, StreamsIntoAPipe) {
  const auto frames = share_test::generated_frames(12, 16, 16);
  for (const Container container : {Container::Mp4, Container::WebM, Container::Matroska}) {
    const std::string fifo = path("pipe");
    // mkfifo fails if the name exists, which is why each round removes the pipe before the next
    // one makes it again.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<char> bytes;
    // The reading needs its own thread: opening a FIFO normally waits for the other end, and a
    // pipe holds only a limited amount before a write blocks.
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    });
    Written written;
    {
      // The inner scope ends `out` before the join, because the reader meets the end of the file
      // only when no writing end is open.
      auto out = base::OutputFile::create(fifo);
      ASSERT_TRUE(out) << out.error().message();
      // Makes sure the path without seeking is the one under test.
      ASSERT_TRUE(out->streams());
      written = write_video(*out, frames, VideoOptions{.container = container, .sample_aspect = {5, 6}});
      ASSERT_TRUE(out->commit());
    }
    // After the join no other thread touches `bytes`, so it can be read without a lock.
    reader.join();
    std::filesystem::remove(fifo);
    const std::string copy = path("streamed");
    // The temporary stream closes at the end of this statement, so the copy is complete before it
    // is decoded.
    std::ofstream(copy, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    expect_video_of(copy, frames, written, AV_PIX_FMT_YUV420P);
  }
}

TEST_F(VideoWriterTest, RefusesWhatItCannotWrite) {
  auto out = base::OutputFile::create(path("odd.mp4"));
  ASSERT_TRUE(out);
  // Scale 1 is asked for outright, which keeps the writer from doubling 21x13 to an even 42x26.
  const auto odd = VideoWriter::open(*out, 21, 13, VideoOptions{.scale = 1});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().what, "4:2:0 video needs an even size, not 21x13: scale it by 2 or keep full chroma");
  // The range belongs to the encoder: 64 is one past the top for VP9, whose range includes the 0
  // that libx264 is refused below.
  const auto crf = VideoWriter::open(*out, 8, 8, VideoOptions{.container = Container::WebM, .crf = 64});
  ASSERT_FALSE(crf);
  EXPECT_EQ(crf.error().what, "the crf of libvpx-vp9 is 0 to 63, not 64");
  // x264's 0 would make High 4:4:4 Predictive even of 4:2:0.
  const auto lossless_h264 = VideoWriter::open(*out, 8, 8, VideoOptions{.crf = 0});
  ASSERT_FALSE(lossless_h264);
  EXPECT_EQ(lossless_h264.error().what, "the crf of libx264 is 1 to 51, not 0");
  auto writer = VideoWriter::open(*out, 8, 8, VideoOptions{});
  ASSERT_TRUE(writer);
  const auto frames = share_test::generated_frames(1, 8, 8);
  // A duration of 0 is refused and the picture does not count as added, so finish still reports an
  // empty video.
  EXPECT_FALSE(writer->add(frames[0].picture.picture(), 0));
  const base::Status empty = writer->finish();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what, "the video holds no frame");
  EXPECT_FALSE(formats::video::container_for("out.avi"));
  // The ending is matched whatever its case.
  EXPECT_EQ(*formats::video::container_for("OUT.WebM"), Container::WebM);
}

// Each chroma sample of 4:2:0 is the mean of its own 2 x 2 block; at scale 2
// it is the one pixel's own chroma.
TEST(Yuv, ChromaOfEachBlockComesFromItsOwnPixels) {
  base::Palette palette{};
  palette[0] = 0xFF000000;
  palette[1] = 0xFFFFFFFF;
  palette[2] = 0xFFFF0000;
  palette[3] = 0xFF0000FF;
  // The left 2 x 2 block is black, white, red, red; the right one is red, blue, blue, blue.
  const std::uint8_t indices[] = {0, 1, 2, 3, 2, 2, 3, 3};  // 4 x 2
  const base::Picture picture{indices, 4, 2, 4, palette.data()};
  std::uint8_t y[8], cb[2], cr[2];
  formats::video::picture_to_yuv(picture, 1, true, {y, cb, cr, 4, 2});
  EXPECT_EQ(y[0], 16);   // black
  EXPECT_EQ(y[1], 235);  // white
  EXPECT_EQ(y[2], 63);   // red: 16 + 219 * 0.2126
  // Black, white and two reds: Cr is 128 + 224 * 0.5 / 2.
  EXPECT_EQ(cb[0], 128 + static_cast<int>(std::lround(224 * (-0.2126 / 1.8556) / 2)));
  EXPECT_EQ(cr[0], 184);
  // Red, blue, blue, blue: the other block, untouched by the first.
  const auto red = formats::video::yuv_of(0xFFFF0000), blue = formats::video::yuv_of(0xFF0000FF);
  // yuv_of gives values with 8 fractional bits. The sum of four is divided by 4 * 256 = 1024, with
  // 512 added to round to nearest, so rounding happens once, after the averaging.
  EXPECT_EQ(cb[1], (red.cb + 3 * blue.cb + 512) / 1024);
  EXPECT_EQ(cr[1], (red.cr + 3 * blue.cr + 512) / 1024);

  std::uint8_t y2[64], cb2[16], cr2[16];
  formats::video::picture_to_yuv(picture, 2, true, {y2, cb2, cr2, 8, 4});
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto own = formats::video::yuv_of(palette[indices[i]]);
    EXPECT_EQ(cb2[(i / 4) * 4 + i % 4], (own.cb + 128) >> 8) << i;
    // A source row spans two output rows of 8 and a source pixel two columns; the 9 is one row
    // down and one column right, the last pixel of the block. For i = 5 the index is 16 + 2 + 9 =
    // 27: row 3, column 3.
    EXPECT_EQ(y2[(i / 4) * 16 + (i % 4) * 2 + 9], (own.y + 128) >> 8) << i;
  }
}

}  // namespace
