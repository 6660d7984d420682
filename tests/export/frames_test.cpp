// The frames job: each picture in its own PNG, read back with libpng; a
// folder or picture that cannot be written stops the job with one line.
#include "export/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "all_types.h"
#include "export/run_export.h"
#include "png_read.h"
#include "test_support.h"

namespace {

std::string temp_dir(const std::string& name) {
  const std::string dir = std::filesystem::path(fixture::write_temp_file({}, "x")).parent_path() / name;
  std::filesystem::remove_all(dir);
  return dir;
}

// Every picture a reading gives, as the picture interface hands it over.
struct ReadPictures final : pictures::PictureSink {
  struct Read {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette;  // red, green, blue per entry, as a PNG holds it
  };
  std::vector<Read> read;
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    if (!picture) return true;
    Read& r = read.emplace_back();
    r.width = picture->width;
    r.height = picture->height;
    for (std::size_t y = 0; y < picture->height; ++y) {
      const std::uint8_t* row = picture->indices + y * picture->stride;
      r.indices.insert(r.indices.end(), row, row + picture->width);
    }
    for (std::size_t i = 0; i < 256; ++i) {
      for (const int shift : {16, 8, 0})
        r.palette.push_back(static_cast<std::uint8_t>(picture->palette[i] >> shift));
    }
    return true;
  }
};

// Pictures are compressed on two threads while reading goes on: each file
// must still hold the picture of its own number, indices and palette.
TEST(Frames, RealFilesDecodeToThePicturesReadInTheirOrder) {
  SKIP_WITHOUT_TESTDATA();
  for (const char* name : {"real/a.fli", "flc/2422.flc"}) {
    SCOPED_TRACE(name);
    const std::string path = fixture::testdata_path(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
    ReadPictures reference;
    ASSERT_EQ(pictures::read_pictures(path, 1, &reference).status, 0);
    ASSERT_GT(reference.read.size(), 2u);
    const std::string dir = temp_dir("decoded-frames");
    const mode_t umask = ::umask(0);
    ::umask(umask);
    exporter::FramesExporter frames(dir, false);
    const base::Result<exporter::ExportResult> result = fixture::export_file(frames, path, {});
    // Both threads make files with the mode any new file gets.
    EXPECT_EQ(::umask(umask), umask);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status, 0);
    ASSERT_EQ(result->frames, reference.read.size());
    for (std::uint32_t i = 0; i < reference.read.size(); ++i) {
      SCOPED_TRACE(i);
      const Png png = read_png(dir + "/" + exporter::frame_file_name(i));
      ASSERT_TRUE(png.read);
      EXPECT_EQ(png.width, reference.read[i].width);
      EXPECT_EQ(png.height, reference.read[i].height);
      EXPECT_EQ(png.bit_depth, 8);
      EXPECT_EQ(png.color_type, 3);
      EXPECT_TRUE(png.palette == reference.read[i].palette);
      EXPECT_TRUE(png.pixels == reference.read[i].indices);
      EXPECT_EQ(std::filesystem::status(dir + "/" + exporter::frame_file_name(i)).permissions(),
                static_cast<std::filesystem::perms>(0666 & ~umask));
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + exporter::frame_file_name(result->frames)));
  }
}

TEST(Frames, NamesCountRecordsFromZeroInFourDigitsOrMore) {
  EXPECT_EQ(exporter::frame_file_name(0), "frame_0000.png");
  EXPECT_EQ(exporter::frame_file_name(384), "frame_0384.png");
  EXPECT_EQ(exporter::frame_file_name(65534), "frame_65534.png");
}

// What stops the job comes back as the line a user reads, and progress is
// told for each picture written, in order.
TEST(Frames, WhatCannotBeWrittenStopsTheJobWithOneLine) {
  const std::string path = fixture::write_temp_file(fixture::all_types_file().file, "all-types.fli");
  std::vector<std::uint32_t> told;
  const std::string dir = temp_dir("frames-progress");
  exporter::FramesExporter frames(dir, false);
  const auto written = fixture::export_file(
      frames, path, {}, [&](std::uint32_t done, std::uint32_t total) { told.push_back(done * 100 + total); });
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(written->frames, 5u);
  EXPECT_EQ(told, (std::vector<std::uint32_t>{105, 205, 305, 405, 505}));

  const std::string not_a_dir = fixture::write_temp_file({1}, "plain-file");
  exporter::FramesExporter no_folder_frames(not_a_dir + "/frames", false);
  const auto no_folder = fixture::export_file(no_folder_frames, path, {});
  ASSERT_FALSE(no_folder);
  // Checked before the file is read.
  EXPECT_EQ(no_folder.error().message(), not_a_dir + "/frames: " + std::strerror(ENOTDIR));

  // A picture whose name is taken by a folder: the pictures before it stand,
  // none after it is written.
  const std::string taken = temp_dir("frames-taken");
  std::filesystem::create_directories(taken + "/frame_0002.png");
  exporter::FramesExporter refused_frames(taken, false);
  const auto refused = fixture::export_file(refused_frames, path, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "cannot write " + taken + "/frame_0002.png: " + std::strerror(EISDIR));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(taken))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png"}));
}

}  // namespace

namespace {

// A folder exported into twice: refused while it holds pictures of the job's
// names, unless replacing, which removes those pictures, and those only,
// first; never when one of them is the input itself.
TEST(Frames, AFolderHoldingPicturesIsRefusedUnlessReplaced) {
  const std::string path = fixture::write_temp_file(fixture::all_types_file().file, "all-types.fli");
  const std::string dir = temp_dir("frames-twice");
  std::filesystem::create_directories(dir);
  fixture::write_temp_file({1}, "frames-twice/frame_9999.png");
  fixture::write_temp_file({1}, "frames-twice/notes.txt");
  exporter::FramesExporter refused_frames(dir, false);
  const auto refused = fixture::export_file(refused_frames, path, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            dir + ": holds pictures frame_*.png already; give --force to replace them");
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame_0000.png"));

  exporter::FramesExporter replaced_frames(dir, true);
  const auto replaced = fixture::export_file(replaced_frames, path, {});
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame_9999.png"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/frame_0004.png"));

  // The input among the pictures to be removed.
  const std::string input = dir + "/frame_0000.png";
  std::filesystem::copy_file(path, input, std::filesystem::copy_options::overwrite_existing);
  exporter::FramesExporter own_frames(dir, true);
  const auto own = fixture::export_file(own_frames, input, {});
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().message(), input + ": is also an input; name another output");
  EXPECT_TRUE(std::filesystem::exists(input));
}

}  // namespace
