// The gif job: real files come back frame by frame with their time; an
// output that cannot be written, or a fault in the file, leaves nothing.
#include "export/gif.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "export/run_export.h"
#include "gif_read.h"
#include "pictures/pictures.h"
#include "test_support.h"

namespace {

// The pictures of a file's first pass in RGB, as `frames` exports them, and
// the frame count of its header.
struct FilePictures : pictures::PictureSink {
  std::vector<Rgb> frames;
  std::uint16_t header_frames = 0;
  void header(const pictures::HeaderFacts& h) override { header_frames = h.frames; }
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    if (!picture) return true;
    Rgb rgb;
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      for (std::uint32_t x = 0; x < picture->width; ++x)
        rgb.push_back(picture->palette[picture->indices[y * picture->stride + x]] & 0xFFFFFF);
    }
    frames.push_back(std::move(rgb));
    return true;
  }
};

TEST(GifExport, RealFilesComeBackFrameByFrameWithTheirTime) {
  SKIP_WITHOUT_TESTDATA();
  struct Case {
    std::string path;
    std::size_t frames;
    double seconds;  // the true length of the frames written
  };
  const Case cases[] = {
      {fixture::testdata_path("real/a.fli"), 384, 384 * 5.0 / 70},
      {fixture::testdata_path("flc/2422.flc"), 27, 27 * 0.171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " is missing";
    const std::string out = fixture::write_temp_file({}, "real.gif");
    exporter::GifExporter gif({});
    const base::Result<exporter::ExportResult> result = fixture::export_file(gif, c.path, {out});
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->status, 0);
    EXPECT_EQ(result->frames, c.frames);
    FilePictures file;
    ASSERT_EQ(pictures::read_pictures(c.path, 1, &file).status, 0);
    // The pass's last picture is the ring record's, the same as the first.
    ASSERT_EQ(file.frames.size(), c.frames + 1);
    EXPECT_TRUE(file.frames.back() == file.frames.front());

    const Shown shown = decode_gif(out);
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

// A file-size limit stands for a full disk: the child's writes fail once the
// GIF would pass 1000 bytes, and neither the GIF nor its temporary file is
// left.
TEST(GifExport, AFullDiskLeavesNoFile) {
  SKIP_WITHOUT_TESTDATA();
  const std::string real = fixture::testdata_path("real/a.fli");
  if (!std::filesystem::exists(real)) GTEST_SKIP() << real << " is missing";
  const std::string folder =
      std::filesystem::path(fixture::write_temp_file({}, "x")).parent_path() / "gif-fail";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    exporter::GifExporter gif({});
    const auto result = fixture::export_file(gif, real, {folder + "/out.gif"});
    const bool as_said =
        !result && result.error().message() == "cannot write " + folder + "/out.gif: " + std::strerror(EFBIG);
    _exit(as_said ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a partial or temporary file was left";
}

TEST(GifExport, AnUnwritableOutLeavesNothingAndAFaultRemovesThePartialFile) {
  const std::string folder =
      std::filesystem::path(fixture::write_temp_file({}, "y")).parent_path() / "gif-out";
  std::filesystem::create_directories(folder);
  const std::string good = fixture::write_temp_file(
      writer::fli_file({.frames = 1}, {writer::frame({}), writer::frame({})}), "good.fli");
  exporter::GifExporter gif({});
  base::Result<exporter::ExportResult> result = fixture::export_file(gif, good, {folder + "/missing/a.gif"});
  ASSERT_FALSE(result);
  // Checked before the file is read.
  EXPECT_EQ(result.error().message(), folder + "/missing/a.gif: " + std::strerror(ENOENT));

  // A fault in the second record: the GIF begun for the first goes.
  const std::string broken = fixture::write_temp_file(
      writer::fli_file({.frames = 2},
                       {writer::frame({}), writer::frame({writer::chunk(0x0E, {})}), writer::frame({})}),
      "broken.fli");
  exporter::GifExporter again({});
  result = fixture::export_file(again, broken, {folder + "/broken.gif"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 255);
  ASSERT_TRUE(result->error);
  EXPECT_EQ(result->error->what, "CHUNK type of e unknown");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
