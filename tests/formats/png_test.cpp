// The PNG writer: indexed and red-green-blue-alpha pictures read back with
// libpng's own decoder; files written in order on two threads, the ones
// before a failure kept and none after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "base/picture.h"
#include "formats/png/png_files.h"
#include "formats/png/png_writer.h"
#include "png_read.h"
#include "test_support.h"

namespace {

constexpr std::uint32_t W = 320, H = 200;

std::string temp_dir(const std::string& name) {
  const std::string dir = std::filesystem::path(fixture::write_temp_file({}, "x")).parent_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string numbered(std::uint32_t i) { return "picture_" + std::to_string(i) + ".png"; }

TEST(Png, IndexedPicturesKeepTheirIndicesAndPaletteAndHonourTheStride) {
  // 5 x 3 pixels in rows 8 bytes apart: the bytes between rows are not the picture's.
  std::vector<std::uint8_t> memory(8 * 3, 0xEE);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) memory[y * 8 + x] = static_cast<std::uint8_t>(y * 5 + x);
  }
  base::Palette palette{};
  for (std::uint32_t i = 0; i < 256; ++i)
    palette[i] = 0xFF000000 | (i << 16) | ((255 - i) << 8) | (i * 7 % 256);
  const auto bytes = formats::encode_png_indexed({memory.data(), 5, 3, 8, palette.data()});
  ASSERT_TRUE(bytes) << bytes.error().message();
  const Png png = read_png_bytes(*bytes);
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.width, 5u);
  EXPECT_EQ(png.height, 3u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, 3);
  std::vector<std::uint8_t> indices(15);
  std::iota(indices.begin(), indices.end(), std::uint8_t{0});
  EXPECT_EQ(png.pixels, indices);
  ASSERT_EQ(png.palette.size(), 256u * 3);
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[i * 3], static_cast<std::uint8_t>(palette[i] >> 16)) << i;
    EXPECT_EQ(png.palette[i * 3 + 1], static_cast<std::uint8_t>(palette[i] >> 8)) << i;
    EXPECT_EQ(png.palette[i * 3 + 2], static_cast<std::uint8_t>(palette[i])) << i;
  }
}

TEST(Png, RgbaPicturesComeBackByteForByte) {
  struct Case {
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{1, 1}, Case{7, 3}, Case{64, 40}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.width) * c.height * 4);
    std::uint32_t state = c.width * 31 + c.height;
    for (std::uint8_t& byte : rgba) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    // A row of smooth shade and a transparent pixel, besides the noise.
    for (std::uint32_t x = 0; x < c.width; ++x) rgba[x * 4] = static_cast<std::uint8_t>(x);
    rgba[3] = 0;
    formats::PngWriter writer;
    const auto bytes = writer.encode_rgba(c.width, c.height, rgba);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const Png png = read_png_bytes(*bytes);
    ASSERT_TRUE(png.read);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, 6);
    EXPECT_TRUE(png.pixels == rgba);
  }
  // The same writer makes the next picture the same as a writer of its own.
  const std::vector<std::uint8_t> grey(4 * 4 * 4, 0x80);
  formats::PngWriter writer;
  ASSERT_TRUE(writer.encode_rgba(4, 4, grey));
  const auto again = writer.encode_rgba(4, 4, grey);
  const auto alone = formats::encode_png_rgba(4, 4, grey);
  ASSERT_TRUE(again && alone);
  EXPECT_TRUE(std::equal(again->begin(), again->end(), alone->begin(), alone->end()));
}

TEST(Png, PicturesThatCannotBeMadeSayWhy) {
  const std::vector<std::uint8_t> short_of_a_pixel(4 * 4 * 4 - 4);
  const auto wrong_size = formats::encode_png_rgba(4, 4, short_of_a_pixel);
  ASSERT_FALSE(wrong_size);
  EXPECT_EQ(wrong_size.error().message(), "the picture has 60 bytes, not 64");
  const auto empty = formats::encode_png_rgba(0, 0, {});
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message(), "");

  const std::vector<std::uint8_t> pixels(4, 1);
  const base::Palette palette{};
  const std::string dir = temp_dir("png-write");
  formats::PngWriter writer;
  const base::Status missing =
      writer.write_indexed(dir + "/missing/a.png", {pixels.data(), 2, 2, 2, palette.data()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), dir + "/missing/a.png: No such file or directory");
  ASSERT_TRUE(writer.write_indexed(dir + "/a.png", {pixels.data(), 2, 2, 2, palette.data()}));
  EXPECT_TRUE(read_png(dir + "/a.png").pixels == pixels);
}

// A picture that cannot be written ends the export where it stands in order,
// whichever thread held it and however far the other had gone: the pictures
// before it are all written, none after it is, and no temporary file is left.
TEST(PngFiles, KeepThePicturesBeforeTheFirstThatFailsAndNoneAfter) {
  constexpr std::uint32_t COUNT = 10;
  std::vector<std::uint8_t> noise(W * H);
  std::uint32_t state = 1;
  for (std::uint8_t& pixel : noise) {
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  const std::vector<std::uint8_t> flat(W * H, 7);
  const std::vector<std::uint32_t> palette(256, 0xFF102030);
  for (std::uint32_t failing = 0; failing < COUNT; ++failing) {
    SCOPED_TRACE(failing);
    const std::string dir = temp_dir("png-files");
    std::uint32_t taken = 0;
    {
      formats::PngFiles files;
      for (std::uint32_t i = 0; i < COUNT; ++i) {
        // The failing picture is slow to compress and then has no folder to go to.
        const std::vector<std::uint8_t>& pixels = i == failing ? noise : flat;
        const std::string folder = i == failing ? dir + "/missing" : dir;
        ++taken;
        if (!files.add(folder + "/" + numbered(i), {pixels.data(), W, H, W, palette.data()})) break;
      }
      files.finish();
      EXPECT_EQ(files.written(), failing);
      const base::Status status = files.status();
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(),
                dir + "/missing/" + numbered(failing) + ": No such file or directory");
    }
    EXPECT_GT(taken, failing);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < failing; ++i) expected.push_back(numbered(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (std::uint32_t i = 0; i < failing; ++i) {
      const Png png = read_png(dir + "/" + numbered(i));
      ASSERT_TRUE(png.read) << i;
      EXPECT_TRUE(png.pixels == flat) << i;
    }
  }
}

}  // namespace
