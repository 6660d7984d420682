// The GIF writer: frames decoded back with giflib and composed as a viewer
// composes them equal the pictures given, in RGB; delays keep the file's time.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "commands.h"
#include "export/gif_writer.h"
#include "pictures/pictures.h"
#include "test_support.h"

namespace {

using exporter::GifDelays;
using exporter::GifOptions;
using exporter::GifWriter;

using Palette = std::vector<std::uint32_t>;  // 256 entries, 0xFFRRGGBB
using Rgb = std::vector<std::uint32_t>;      // one 0xRRGGBB a pixel

// Where nothing has been drawn, or a frame was cleared: not a colour.
constexpr std::uint32_t BACKGROUND = 0x01000000;

struct Frame {
  std::vector<std::uint8_t> pixels;
  Palette palette;
  // In hundredths of a second, the unit GIF stores.
  int delay_cs = 7;
};

// What a viewer shows after each frame, and the frames' delays.
struct Shown {
  bool read = false;
  int width = 0, height = 0;
  bool loops = false;
  std::vector<Rgb> frames;
  // One for each entry of `frames`, in hundredths of a second.
  std::vector<int> delays;
};

// Each image is drawn over what the earlier ones left and the whole canvas is then copied, so a
// file that stores only the changed part of a frame is still compared as a full picture. A file
// giflib cannot open or load gives `read` = false and empty lists.
Shown decode(const std::string& path) {
  Shown shown;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return shown;
  if (DGifSlurp(gif) != GIF_OK) {
    // The file is already open when the load fails, so the handle still has to be closed.
    DGifCloseFile(gif, &error);
    return shown;
  }
  shown.read = true;
  shown.width = gif->SWidth;
  shown.height = gif->SHeight;
  Rgb canvas(static_cast<std::size_t>(shown.width * shown.height), BACKGROUND);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      // The length is tested before the bytes because the block is not a terminated string; memcmp
      // may read 11 bytes only once that many are known to be there.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        shown.loops = true;
      }
    }
    GraphicsControlBlock control{};
    // Zero is a valid colour index, so zeroing the block is not enough: without this line an image
    // lacking the extension would lose its index 0 pixels.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        // A transparent pixel leaves the canvas as it was, whether that is an earlier frame's
        // colour or BACKGROUND.
        if (index == control.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        // The image may cover only part of the screen. On a 32-wide screen, pixel x = 1, y = 2 of
        // an image at Left 10, Top 5 lands at 7 * 32 + 11 = 235.
        canvas[static_cast<std::size_t>((d.Top + y) * shown.width + d.Left + x)] =
            static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 | c.Blue;
      }
    }
    shown.frames.push_back(canvas);
    shown.delays.push_back(control.DelayTime);
    // Disposal follows the copy: the cleared rectangle belongs to what the next image is drawn on,
    // not to the frame just shown.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x)
          canvas[static_cast<std::size_t>((d.Top + y) * shown.width + d.Left + x)] = BACKGROUND;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return shown;
}

// The frame as it should look, at `scale`, where index `transparent` (if any)
// shows the background.
Rgb expected(const Frame& frame, int width, int scale = 1, int transparent = -1) {
  Rgb rgb;
  const int height = static_cast<int>(frame.pixels.size()) / width;
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      // Integer division repeats each source pixel in a scale x scale block: at scale 3, output
      // columns 0 to 2 read source column 0 and columns 3 to 5 read column 1.
      const std::uint8_t index = frame.pixels[static_cast<std::size_t>((y / scale) * width + x / scale)];
      rgb.push_back(index == transparent ? BACKGROUND : frame.palette[index] & 0xFFFFFF);
    }
  }
  return rgb;
}

// A palette whose entry i is i * step, cut to 24 bits: at step 0x010203, entry 2 is 0x020406 and
// entry 255 is 0x10100FD, cut to 0x0100FD. The steps used here give 256 different colours, so a
// wrong index shows up as a wrong colour.
Palette ramp(std::uint32_t step) {
  Palette palette(256);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000 | ((i * step) & 0xFFFFFF);
  return palette;
}

// Runs the writer through its whole order of calls: create, add_frame for each frame, finish.
// Failures are recorded as test failures and the path is returned all the same, so callers check
// `read` after decoding.
std::string write_gif(const std::vector<Frame>& frames, int width, int height, const GifOptions& options,
                      const std::string& name) {
  const std::string path = fixture::write_temp_file({}, name);
  std::string error;
  auto writer = GifWriter::create(path, width, height, options, error);
  EXPECT_TRUE(writer) << error;
  if (!writer) return path;
  for (const Frame& frame : frames) {
    // The picture only points into `frame`, which outlives the call. Its rows are packed, so the
    // stride equals the width.
    const exporter::IndexedPicture picture{frame.pixels.data(), width, height,
                                           static_cast<std::size_t>(width), frame.palette.data()};
    EXPECT_TRUE(writer->add_frame(picture, frame.delay_cs, error)) << error;
  }
  EXPECT_TRUE(writer->finish(error)) << error;
  return path;
}

// Frames that exercise the writer's choices: a change in one corner, no
// change at all, a fade of the palette alone, the same colour under another
// index, and a frame whose changed pixels use all 256 indices.
std::vector<Frame> varied_frames(int width, int height) {
  const std::size_t size = static_cast<std::size_t>(width * height);
  std::vector<Frame> frames;
  Frame first{std::vector<std::uint8_t>(size), ramp(0x010203)};
  for (std::size_t i = 0; i < size; ++i) first.pixels[i] = static_cast<std::uint8_t>(i % 7);
  frames.push_back(first);
  Frame corner = first;
  // The first frame uses indices 0 to 6 only, so 200 and 201 are new to the picture and surely
  // change these two pixels.
  corner.pixels[size - 1] = 200;
  corner.pixels[size - 2] = 201;
  frames.push_back(corner);
  frames.push_back(corner);  // nothing changes
  Frame fade = corner;
  // The pixels stay and the palette moves: every entry but 0 has a different colour under the two
  // ramps, so index 0 is the one index whose pixels look the same.
  fade.palette = ramp(0x000102);
  frames.push_back(fade);
  Frame same_colour = fade;
  // Entry 9 is not used by any pixel yet. It takes entry 3's colour before the 3s become 9s, so
  // the indices differ while the RGB picture does not.
  same_colour.palette[9] = fade.palette[3];
  std::replace(same_colour.pixels.begin(), same_colour.pixels.end(), std::uint8_t{3}, std::uint8_t{9});
  frames.push_back(same_colour);
  Frame all = same_colour;
  // 13 is odd, so any 256 pixels in a row take 256 different indices. A picture of fewer pixels,
  // such as 8 x 4, gets only as many indices as it has pixels.
  for (std::size_t i = 0; i < size; ++i) all.pixels[i] = static_cast<std::uint8_t>(i * 13 + 1);
  frames.push_back(all);
  return frames;
}

TEST(Gif, FramesComeBackExactlyAsAViewerShowsThem) {
  constexpr int W = 32, H = 16;  // 512 pixels: every index used in the last frame
  const std::vector<Frame> frames = varied_frames(W, H);
  struct Case {
    const char* name;
    GifOptions options;
  };
  const Case cases[] = {
      {"plain", {}},
      {"scaled by 3", {.scale = 3}},
      {"once", {.loop = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = decode(write_gif(frames, W, H, c.options, "varied.gif"));
    ASSERT_TRUE(shown.read);
    EXPECT_EQ(shown.width, W * c.options.scale);
    EXPECT_EQ(shown.height, H * c.options.scale);
    // With loop off, the loop extension must be absent from the file, not merely different.
    EXPECT_EQ(shown.loops, c.options.loop);
    ASSERT_EQ(shown.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(shown.frames[i] == expected(frames[i], W, c.options.scale)) << "frame " << i;
      EXPECT_EQ(shown.delays[i], frames[i].delay_cs);
    }
  }
}

TEST(Gif, ATransparentIndexShowsTheBackgroundAndNoEarlierFrame) {
  constexpr int W = 8, H = 4;
  std::vector<Frame> frames = varied_frames(W, H);
  // Index 3 is in the first four frames through i % 7. In the fifth those pixels become index 9,
  // which has the same colour but must be drawn, so transparency has to follow the index and not
  // the colour.
  const Shown shown = decode(write_gif(frames, W, H, {.transparent = 3}, "sprites.gif"));
  ASSERT_TRUE(shown.read);
  ASSERT_EQ(shown.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(shown.frames[i] == expected(frames[i], W, 1, 3)) << "frame " << i;
  }
}

TEST(Gif, SmallerFramesAfterTheFirst) {
  // One pixel changes each frame: the file grows by little more than a frame's headers each time.
  constexpr int W = 320, H = 200;
  Frame frame{std::vector<std::uint8_t>(W * H), ramp(0x030201)};
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = static_cast<std::uint8_t>((i / 320 + i) % 256);
  std::vector<Frame> frames{frame};
  const std::string one = write_gif(frames, W, H, {}, "one.gif");
  for (int k = 0; k < 10; ++k) {
    // k * 321 is row k, column k, so each frame changes another pixel on the diagonal. The XOR
    // always gives a different index, and with this ramp a different colour. Earlier changes stay
    // in `frame`.
    frame.pixels[static_cast<std::size_t>(k * 321)] ^= 0x55;
    frames.push_back(frame);
  }
  const std::string eleven = write_gif(frames, W, H, {}, "eleven.gif");
  // Taking away the one-frame file leaves the cost of the ten added frames: under 400 bytes
  // together, where a full frame has 64000 pixels.
  EXPECT_LT(std::filesystem::file_size(eleven) - std::filesystem::file_size(one), 10u * 40);
  const Shown shown = decode(eleven);
  ASSERT_EQ(shown.frames.size(), frames.size());
  // The last picture holds all ten changes, so a change lost on the way shows here.
  EXPECT_TRUE(shown.frames.back() == expected(frames.back(), W));
}

TEST(GifDelays, RoundingErrorIsCarriedAndNoDelayIsBelowTwo) {
  struct Case {
    const char* name;
    std::int64_t units_per_second;
    std::int64_t delay_units;
    int frames;
    std::vector<int> first;  // the first delays
    std::int64_t total_cs;   // their sum over all frames
    bool raised;
  };
  // Each expected delay is the rounded running time less the sum already given. At 5/70 s the
  // times are 7.14, 14.29, 21.43 and 28.57 cs, rounded to 7, 14, 21 and 29, so the fourth delay is
  // 8. At 171 ms the fifth time is 85.5, which rounds up to 86 and gives 18.
  const Case cases[] = {
      // 5/70 s: 7.142857 cs a frame; 384 frames last 2742.857 cs.
      {"FLI speed 5", 70, 5, 384, {7, 7, 7, 8, 7, 7, 7}, 2743, false},
      {"FLC 171 ms", 1000, 171, 27, {17, 17, 17, 17, 18, 17, 17}, 462, false},
      {"30 fps", 30, 1, 30, {3, 4, 3, 3, 4, 3}, 100, false},
      {"50 fps", 50, 1, 50, {2, 2, 2}, 100, false},
      // 70 frames a second: faster than GIF can show everywhere.
      {"speed 1", 70, 1, 70, {2, 2, 2}, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifDelays delays(c.units_per_second);
    std::vector<int> all;
    for (int i = 0; i < c.frames; ++i) all.push_back(delays.next(c.delay_units));
    EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
              c.first);
    EXPECT_EQ(std::accumulate(all.begin(), all.end(), std::int64_t{0}), c.total_cs);
    EXPECT_EQ(delays.raised(), c.raised);
    // Raised delays run longer than the true time, 140 cs for one second at speed 1, so the bound
    // below cannot hold for them.
    if (c.raised) continue;
    // Up to any frame, within 1/100 s of the true time.
    std::int64_t sum_cs = 0;
    // The running sum is checked, not each delay alone: a small error repeated in one direction
    // would pass frame by frame and still drift.
    for (int i = 0; i < c.frames; ++i) {
      sum_cs += all[static_cast<std::size_t>(i)];
      const double true_cs =
          100.0 * static_cast<double>((i + 1) * c.delay_units) / static_cast<double>(c.units_per_second);
      EXPECT_LE(std::abs(static_cast<double>(sum_cs) - true_cs), 1.0) << "frame " << i;
    }
  }
}

TEST(Gif, AFailedWriteLeavesNoFile) {
  const std::string folder =
      std::filesystem::path(fixture::write_temp_file({}, "x")).parent_path() / "gif-fail";
  std::filesystem::create_directories(folder);
  const std::vector<Frame> frames = varied_frames(320, 200);
  // A file-size limit stands for a full disk: the child's writes fail once
  // the file would pass 1000 bytes.
  const pid_t child = fork();
  if (child == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, the error
    // the child looks for at the end.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both lowered, which an ordinary process cannot undo; hence the child
    // process, so that later tests can still write files.
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    auto writer = GifWriter::create(folder + "/out.gif", 320, 200, {}, error);
    if (!writer) _exit(2);
    bool ok = true;
    for (const Frame& frame : frames) {
      const exporter::IndexedPicture picture{frame.pixels.data(), 320, 200, 320, frame.palette.data()};
      // After the first failure `ok` stops further calls, so `error` keeps that failure's words.
      ok = ok && writer->add_frame(picture, 7, error);
    }
    ok = ok && writer->finish(error);
    // _exit runs no destructors, so the writer has to be destroyed here for its cleanup to take
    // place before the folder is examined.
    writer.reset();
    // The exit status is the child's only report: 0 for a failure with the expected words, 2 when
    // create failed, 3 for any other outcome.
    _exit(!ok && error == std::strerror(EFBIG) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal fails here, before its exit status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a partial or temporary file was left";

  std::string error;
  EXPECT_FALSE(GifWriter::create(folder + "/no/such/folder/out.gif", 4, 4, {}, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

// The pictures of a file's first pass in RGB, as `frames` exports them, and
// the frame count of its header.
struct FilePictures : pictures::PictureSink {
  std::vector<Rgb> frames;
  std::uint16_t header_frames = 0;
  void header(const pictures::HeaderFacts& h) override { header_frames = h.frames; }
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    // A record without a picture adds no entry, so `frames` counts pictures and not records.
    if (!picture) return true;
    Rgb rgb;
    // Rows are stepped by the stride, which need not equal the width. The mask drops the palette's
    // top byte to match what decode returns.
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      for (std::uint32_t x = 0; x < picture->width; ++x)
        rgb.push_back(picture->palette[picture->indices[y * picture->stride + x]] & 0xFFFFFF);
    }
    frames.push_back(std::move(rgb));
    return true;
  }
};

TEST(GifCommand, RealFilesComeBackFrameByFrameWithTheirTime) {
  struct Case {
    std::string path;
    std::size_t frames;
    double seconds;  // the true length of the frames written
  };
  // The true lengths are 2742.857 cs and 461.7 cs, so the total may not be a whole number of
  // hundredths and is compared within 1 cs.
  const Case cases[] = {
      {fixture::testdata_path("real/a.fli"), 384, 384 * 5.0 / 70},
      {fixture::testdata_path("flc/2422.flc"), 27, 27 * 0.171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string out = fixture::write_temp_file({}, "real.gif");
    const flitool::GifResult result = flitool::export_gif(c.path, out, {});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.write_error, "");
    EXPECT_EQ(result.frames_written, c.frames);
    FilePictures file;
    ASSERT_EQ(pictures::read_pictures(c.path, 1, &file).status, 0);
    // The pass's last picture is the ring record's, the same as the first.
    ASSERT_EQ(file.frames.size(), c.frames + 1);
    // This is why the GIF has one frame fewer than the pass: looping back to its first frame shows
    // the same picture.
    EXPECT_TRUE(file.frames.back() == file.frames.front());

    const Shown shown = decode(out);
    ASSERT_TRUE(shown.read);
    EXPECT_TRUE(shown.loops);
    ASSERT_EQ(shown.frames.size(), c.frames);
    for (std::size_t i = 0; i < c.frames; ++i) {
      EXPECT_TRUE(shown.frames[i] == file.frames[i]) << "frame " << i;
    }
    const int total_cs = std::accumulate(shown.delays.begin(), shown.delays.end(), 0);
    EXPECT_LE(std::abs(total_cs - c.seconds * 100), 1.0) << total_cs;
  }
}

TEST(GifCommand, AnUnwritableOutLeavesNothingAndAFaultRemovesThePartialFile) {
  const std::string folder =
      std::filesystem::path(fixture::write_temp_file({}, "y")).parent_path() / "gif-out";
  std::filesystem::create_directories(folder);
  flitool::GifResult result =
      flitool::export_gif(fixture::testdata_path("real/a.fli"), folder + "/missing/a.gif", {});
  // The status speaks for reading the input, which did not fault here; the failure to write is
  // reported in `write_error` alone.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.write_error, "cannot write " + folder + "/missing/a.gif: " + std::strerror(ENOENT));

  // A fault in the second record: the GIF begun for the first goes.
  const std::string broken = fixture::write_temp_file(
      writer::fli_file({.frames = 2},
                       {writer::frame({}), writer::frame({writer::chunk(0x0E, {})}), writer::frame({})}),
      "broken.fli");
  // The fault's words go to stderr during the export, so capturing has to begin before the call.
  // The type 0x0E is printed in hexadecimal, as e.
  testing::internal::CaptureStderr();
  result = flitool::export_gif(broken, folder + "/broken.gif", {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n CHUNK type of e unknown");
  EXPECT_EQ(result.status, 255);
  // This covers both exports, since they were given the same folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
