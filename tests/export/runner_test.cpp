// The one runner of every export: outputs that are one file by any spelling
// or link are refused before anything is read, the input is opened once (a
// FIFO works), the pair of a sheet is committed under one lock, and a file
// with no frame before its ring record is a fault.
#include "export/runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "encode/simple_coders.h"
#include "export/frames.h"
#include "export/gif.h"
#include "export/sheet_export.h"
#include "export/thumbnail.h"
#include "export/video.h"
#include "export/webp.h"
#include "fli/writer.h"
#include "mini_json.h"
#include "png_read.h"
#include "test_support.h"

namespace {

namespace writer = fli::writer;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Runner : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("runner_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Three frames of different colours, 1/70 s apart, and the ring record.
    std::vector<writer::Bytes> records;
    for (std::uint8_t n = 0; n < 3; ++n) {
      records.push_back(writer::frame(
          {writer::chunk(fli::FLI_COLOR, writer::color_payload({{n, {std::uint8_t(10 + n), 20, 30}}}), true),
           writer::chunk(fli::FLI_BRUN,
                         fli::encode::brun_picture(std::vector<std::uint8_t>(320 * 200, n), 320))}));
    }
    records.push_back(writer::frame({}));
    input_ = out("in.fli");
    const writer::Bytes bytes = writer::fli_file({.frames = 3, .speed = 1}, records);
    std::ofstream(input_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  base::Result<exporter::ExportResult> sheet(const std::string& input, const std::string& png,
                                             const std::string& json, exporter::RunHooks hooks = {}) {
    exporter::SheetExporter sheet({.names = {.input = "in.fli", .image = "s.png"}});
    exporter::ExportJob job;
    job.input = input;
    job.outputs = {png, json};
    job.hooks = std::move(hooks);
    return exporter::run_export(sheet, job);
  }

  std::filesystem::path folder_;
  std::string input_;
};

TEST_F(Runner, OutputsThatAreOneFileByAnyNameOrLinkAreRefusedBeforeReading) {
  std::filesystem::create_directories(folder_ / "dir");
  std::filesystem::create_symlink("s.png", folder_ / "dir" / "to_s.png");
  std::filesystem::create_symlink("in.fli", folder_ / "to_in.fli");
  const std::string png = out("dir/s.png");
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {png, png + ": is also the output " + png + "; give each output a name of its own"},
      {out("dir/./s.png"),
       out("dir/./s.png") + ": is also the output " + png + "; give each output a name of its own"},
      {out("dir/../dir/s.png"),
       out("dir/../dir/s.png") + ": is also the output " + png + "; give each output a name of its own"},
      // A link to where the picture is to be, though nothing is there yet.
      {out("dir/to_s.png"),
       out("dir/to_s.png") + ": is also the output " + png + "; give each output a name of its own"},
      {out("to_in.fli"), out("to_in.fli") + ": is also an input; name another output"},
  };
  int opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto result = sheet(input_, png, c.json, {.open_input = [&](const std::string& path) {
                                ++opened;
                                return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                              }});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
  }
  EXPECT_EQ(opened, 0) << "the input was opened before the outputs were checked";
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_TRUE(std::filesystem::is_symlink(out("to_in.fli")));

  // Devices that take any number of writers are no one file.
  const auto discarded = sheet(input_, "/dev/null", "/dev/null");
  ASSERT_TRUE(discarded) << discarded.error().message();
  EXPECT_EQ(discarded->status, pictures::STATUS_READ);
}

// A FIFO written as it is read: opened once, by the runner, and read as it
// comes; the sheet's description records the picture's length.
TEST_F(Runner, ASheetIsReadFromAFifoOpenedOnce) {
  const std::string fifo = out("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = read_all(input_);
  std::thread feeder([&] {
    std::ofstream to(fifo, std::ios::binary);
    // In small pieces, each flushed, so that the reading meets a slow writer.
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
      to.write(bytes.data() + at,
               static_cast<std::streamsize>(std::min<std::size_t>(4096, bytes.size() - at)));
      to.flush();
    }
  });
  int opened = 0;
  const auto result = sheet(fifo, out("s.png"), out("s.json"), {.open_input = [&](const std::string& path) {
                              ++opened;
                              return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                            }});
  feeder.join();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->status, pictures::STATUS_READ);
  EXPECT_EQ(result->frames, 3u);
  EXPECT_EQ(opened, 1);
  const Png png = read_png(out("s.png"));
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.width, 2u * 320);
  const share_test::Json json = share_test::JsonReader(read_all(out("s.json"))).document();
  EXPECT_EQ(json["meta"]["imageBytes"].as_int(), static_cast<int>(std::filesystem::file_size(out("s.png"))));
  EXPECT_EQ(json["frames"].items.size(), 3u);
}

// A second run commits its pair between the two commits of the first: it
// waits for the first's lock, so that the pair left is wholly the second's.
TEST_F(Runner, APairIsCommittedUnderOneLock) {
  const auto write_pair = [&](const std::string& text, const exporter::RunHooks& hooks) {
    std::vector<base::OutputFile> files;
    for (const char* name : {"s.png", "s.json"}) {
      auto file = base::OutputFile::create(out(name));
      EXPECT_TRUE(file) << file.error().message();
      EXPECT_TRUE(file->write(text.data(), text.size()));
      files.push_back(std::move(file).value());
    }
    return exporter::commit_together(files, {out("s.png"), out("s.json")}, hooks);
  };
  std::promise<bool> second_waits;
  std::thread second;
  const base::Status first = write_pair("first", {.between_commits = [&] {
                                          second = std::thread([&] {
                                            bool told = false;
                                            const base::Status done =
                                                write_pair("second", {.waiting_for_lock = [&] {
                                                             told = true;
                                                             second_waits.set_value(true);
                                                           }});
                                            EXPECT_TRUE(done);
                                            if (!told) second_waits.set_value(false);
                                          });
                                          // The second run is either held by the lock or done.
                                          EXPECT_TRUE(second_waits.get_future().get());
                                        }});
  ASSERT_TRUE(first);
  second.join();
  EXPECT_EQ(read_all(out("s.png")), "second");
  EXPECT_EQ(read_all(out("s.json")), "second");
}

// No frame record before the ring record: a fault of the file's content,
// status 255 and one line, from every exporter, and nothing written.
TEST_F(Runner, NoFrameBeforeTheRingIsAFaultOfEveryExport) {
  const std::string none = out("none.fli");
  const writer::Bytes bytes = writer::fli_file({.frames = 0}, {writer::frame({})});
  std::ofstream(none, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  formats::video::quiet_library_messages();
  exporter::FramesExporter frames(out("frames"), false);
  exporter::GifExporter gif({});
  exporter::WebpExporter webp({});
  exporter::VideoExporter video({.container = formats::video::Container::Matroska});
  exporter::SheetExporter sheet({});
  exporter::ThumbnailExporter thumbnail(64);
  const std::pair<exporter::Exporter*, std::vector<std::string>> exports[] = {
      {&frames, {}},
      {&gif, {out("o.gif")}},
      {&webp, {out("o.webp")}},
      {&video, {out("o.mkv")}},
      {&sheet, {out("o.png"), out("o.json")}},
      {&thumbnail, {out("t.png")}},
  };
  for (const auto& [exporter, outputs] : exports) {
    exporter::ExportJob job;
    job.input = none;
    job.outputs = outputs;
    const auto result = exporter::run_export(*exporter, job);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status, pictures::STATUS_FAULT);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, base::ErrorKind::Fault);
    EXPECT_EQ(result->error->message(), none + ": the file holds no frame");
  }
  std::filesystem::remove(none);
  std::filesystem::remove(input_);
  EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "an export left a file";
}

}  // namespace
