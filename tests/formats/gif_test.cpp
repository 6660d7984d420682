// The GIF writer: frames decoded back with giflib and composed as a viewer
// composes them equal the pictures given, in RGB; delays keep the file's
// time; the bytes go to the sink in order, and a sink's failure ends it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <numeric>

#include "base/output_file.h"
#include "export/upscale.h"
#include "formats/gif/gif_writer.h"
#include "gif_read.h"
#include "test_support.h"

namespace {

using formats::GifOptions;
using formats::GifWriter;

using Palette = std::vector<std::uint32_t>;  // 256 entries, 0xFFRRGGBB

struct Frame {
  std::vector<std::uint8_t> pixels;
  Palette palette;
  int delay_cs = 7;
};

// The frame as it should look, at `scale`, where index `transparent` (if any)
// shows the background.
Rgb expected(const Frame& frame, int width, int scale = 1, int transparent = -1) {
  Rgb rgb;
  const int height = static_cast<int>(frame.pixels.size()) / width;
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      const std::uint8_t index = frame.pixels[static_cast<std::size_t>((y / scale) * width + x / scale)];
      rgb.push_back(index == transparent ? BACKGROUND : frame.palette[index] & 0xFFFFFF);
    }
  }
  return rgb;
}

Palette ramp(std::uint32_t step) {
  Palette palette(256);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000 | ((i * step) & 0xFFFFFF);
  return palette;
}

// The GIF of `frames`, written into memory, then into a file to be read.
// Each frame at `scale` through the exports' one upscaler, as the gif
// exporter hands them to the writer.
std::string write_gif(const std::vector<Frame>& frames, int width, int height, const GifOptions& options,
                      const std::string& name, std::uint32_t scale = 1) {
  exporter::Upscaler upscaler;
  writer::Bytes bytes;
  auto writer = GifWriter::create(
      [&bytes](std::span<const std::uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return base::Status{};
      },
      width * static_cast<int>(scale), height * static_cast<int>(scale), options);
  EXPECT_TRUE(writer) << writer.error().message();
  if (!writer) return fixture::write_temp_file({}, name);
  for (const Frame& frame : frames) {
    const base::Picture picture{frame.pixels.data(), static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height), static_cast<std::size_t>(width),
                                frame.palette.data()};
    const base::Status added = (*writer)->add_frame(upscaler.scale(picture, scale), frame.delay_cs);
    EXPECT_TRUE(added) << added.error().message();
  }
  const base::Status finished = (*writer)->finish();
  EXPECT_TRUE(finished) << finished.error().message();
  return fixture::write_temp_file(bytes, name);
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
  corner.pixels[size - 1] = 200;
  corner.pixels[size - 2] = 201;
  frames.push_back(corner);
  frames.push_back(corner);  // nothing changes
  Frame fade = corner;
  fade.palette = ramp(0x000102);
  frames.push_back(fade);
  Frame same_colour = fade;
  same_colour.palette[9] = fade.palette[3];
  std::replace(same_colour.pixels.begin(), same_colour.pixels.end(), std::uint8_t{3}, std::uint8_t{9});
  frames.push_back(same_colour);
  Frame all = same_colour;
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
    std::uint32_t scale = 1;
  };
  const Case cases[] = {
      {"plain", {}},
      {"scaled by 3", {}, 3},
      {"once", {.loop = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shown = decode_gif(write_gif(frames, W, H, c.options, "varied.gif", c.scale));
    ASSERT_TRUE(shown.read);
    EXPECT_EQ(shown.width, W * static_cast<int>(c.scale));
    EXPECT_EQ(shown.height, H * static_cast<int>(c.scale));
    EXPECT_EQ(shown.loops, c.options.loop);
    ASSERT_EQ(shown.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(shown.frames[i] == expected(frames[i], W, static_cast<int>(c.scale))) << "frame " << i;
      EXPECT_EQ(shown.delays[i], frames[i].delay_cs);
    }
  }
}

TEST(Gif, ATransparentIndexShowsTheBackgroundAndNoEarlierFrame) {
  constexpr int W = 8, H = 4;
  std::vector<Frame> frames = varied_frames(W, H);
  const Shown shown = decode_gif(write_gif(frames, W, H, {.transparent = 3}, "sprites.gif"));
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
    frame.pixels[static_cast<std::size_t>(k * 321)] ^= 0x55;
    frames.push_back(frame);
  }
  const std::string eleven = write_gif(frames, W, H, {}, "eleven.gif");
  EXPECT_LT(std::filesystem::file_size(eleven) - std::filesystem::file_size(one), 10u * 40);
  const Shown shown = decode_gif(eleven);
  ASSERT_EQ(shown.frames.size(), frames.size());
  EXPECT_TRUE(shown.frames.back() == expected(frames.back(), W));
}

// A sink that takes only so many bytes ends the writing with its own error,
// and nothing more is handed to it after.
TEST(Gif, ASinkThatFailsEndsTheWritingWithItsError) {
  const std::vector<Frame> frames = varied_frames(320, 200);
  std::size_t taken_bytes = 0;
  int calls_after_failure = 0;
  bool failed = false;
  auto writer = GifWriter::create(
      [&](std::span<const std::uint8_t> bytes) -> base::Status {
        if (failed) ++calls_after_failure;
        if (taken_bytes + bytes.size() > 1000) {
          failed = true;
          return base::fail("out.gif", base::system_reason(ENOSPC));
        }
        taken_bytes += bytes.size();
        return {};
      },
      320, 200, {});
  ASSERT_TRUE(writer);
  base::Status status;
  for (const Frame& frame : frames) {
    status = (*writer)->add_frame({frame.pixels.data(), 320, 200, 320, frame.palette.data()}, 7);
    if (!status) break;
  }
  if (status) status = (*writer)->finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "out.gif: " + base::system_reason(ENOSPC));
  EXPECT_EQ(calls_after_failure, 0);

  // A GIF larger than a side can hold is refused before any byte.
  const auto huge =
      GifWriter::create([](std::span<const std::uint8_t>) { return base::Status{}; }, 80000, 10, {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(), "a GIF is at most 65535 pixels on a side");
}

}  // namespace
