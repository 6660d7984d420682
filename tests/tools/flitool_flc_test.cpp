// flitool on FLC files, read through the FLC decoder: info lists frame
// records and the records it skips, frames writes pictures of the file's own
// size, check counts the passes, and faults end in one line with status 255.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "base/json_string.h"
#include "encode/simple_coders.h"
#include "export/frames.h"
#include "export/inspect.h"
#include "flitool.h"
#include "flitool_support.h"
#include "png_read.h"
#include "progress.h"
#include "report.h"
#include "test_support.h"

namespace {

using fixture::run_tool;
using fixture::ToolRun;

using writer::Bytes;
using writer::chunk;
using writer::flc_file;
using writer::frame;
using writer::WordPacket;

using fli::FLC_COLOR_256;
using fli::FLC_THUMBNAIL;
using fli::FLC_WORD_DELTA;
using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::PREFIX_TYPE;

using Picture = std::vector<std::uint8_t>;

// Writes an empty placeholder file to learn which directory the fixture uses, then names a sibling
// of it. With a placeholder at /t/x.placeholder the result is /t/x. Whatever stood there is
// removed and nothing is created, so a test that finds pictures in it knows that the run under
// test made both the directory and the files.
std::string temp_dir(const std::string& name) {
  const std::string path = fixture::write_temp_file({}, name + ".placeholder");
  const std::string dir = path.substr(0, path.rfind('/')) + "/" + name;
  std::filesystem::remove_all(dir);
  return dir;
}

// A missing directory counts as 0, because directory_iterator would throw on it. Fault cases can
// so expect 0 pictures whether or not the tool got as far as making the directory.
std::size_t files_in(const std::string& dir) {
  if (!std::filesystem::exists(dir)) return 0;
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

TEST(FlitoolFlc, InfoListsFrameRecordsAndTheRecordsItSkips) {
  // Three of these five records carry the frame magic and take the numbers 0 to 2; the other two
  // are listed with "-". The prefix record's chunk count of 999 does not fit its 30 bytes of body,
  // so the expected listing holds only if that body is not walked as chunks.
  const std::vector<Bytes> records = {
      frame({Bytes(30, 1)}, {.magic = PREFIX_TYPE, .chunks = 999}),
      frame({chunk(FLC_THUMBNAIL, Bytes(4, 0)), chunk(FLC_COLOR_256, writer::color_payload({{0, {1, 2, 3}}})),
             chunk(FLI_BRUN, fli::encode::brun_picture(Picture(35, 4), 7))}),
      frame({Bytes(4, 2)}, {.magic = 0x1234}),
      frame({chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{}, {WordPacket{0, 1, {5, 6}}}}})),
             chunk(0x0107, {1, 2})},
            {.delay_ms = 30}),
      frame({}),
  };
  // Offsets are a running sum from the end of the 128-byte header: the first record is 16 + 30 =
  // 46 bytes, so the second begins at 174. The last entry is the end of the file.
  std::vector<std::size_t> at{128};
  for (const Bytes& r : records) at.push_back(at.back() + r.size());
  // A header count of 3 promises 4 records, the fourth being the one that leads back to the start.
  // The file has 3 frame records, so the listing must report an early end and still exit with
  // status 0.
  const std::string path = fixture::write_temp_file(
      flc_file({.frames = 3, .width = 7, .height = 5, .speed_ms = 40, .aspect_dx = 6, .aspect_dy = 5},
               records),
      "listed.flc");
  // Formats one expected row. The %zu conversions need std::size_t arguments exactly, as the
  // values go unconverted to snprintf; a row of 128 characters or more would be cut.
  const auto line = [](const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return std::string(text);
  };
  const ToolRun run = run_tool({"info", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The run-length chunk's size depends on the encoder, so it is taken as what remains of the
  // record after its 16-byte header and the chunks of 10 and 13 bytes. The delays add up to 40 +
  // 30 + 40 = 110 ms, against 3 x 40 = 120 ms from the header's speed.
  EXPECT_EQ(
      run.out,
      "file    " + path +
          "\n"
          "magic   af12\n"
          "frames  3 (4 records)\n"
          "width   7\n"
          "height  5\n"
          "speed   40 ms: 25.00 frames/s, 0.12 s for 3 frames\n"
          "aspect  6:5\n"
          "\n"
          "record    offset    size  chunks  chunk types and sizes\n" +
          line("     -  %8zu  %6zu          skipped: prefix record (type f100)\n", at[0], records[0].size()) +
          line("     0  %8zu  %6zu       3  FLI_PSTAMP 10  FLI_COLOR256 13  FLI_BRUN %zu\n", at[1],
               records[1].size(), records[1].size() - 16 - 10 - 13) +
          line("     -  %8zu  %6zu          skipped: record of type 1234\n", at[2], records[2].size()) +
          line("     1  %8zu  %6zu       2  FLI_SS2 14  0x0107 8\n", at[3], records[3].size()) +
          line("     2  %8zu      16       0\n", at[4]) +
          "\n"
          "3 records, 5 chunks, 2 other records skipped (the file ends after 3 of 4 records)\n"
          // One frame record gives its own delay, 30 ms for 40.
          "frames give their own delays: 0.11 s for 3 frames\n");
}

TEST(FlitoolFlc, InfoJsonMarksSkippedRecordsAndGivesDelays) {
  // A frame count of 0 still promises one record, so the single frame record makes the file
  // complete. The offsets follow from the sizes: the prefix record at 128, the frame record at 128
  // + 16 = 144, its chunk at 160, and the end at 166.
  const Bytes file =
      flc_file({.frames = 0, .width = 2, .height = 1, .speed_ms = 100},
               {frame({}, {.magic = PREFIX_TYPE}), frame({chunk(FLI_BLACK, {})}, {.delay_ms = 50})});
  const std::string path = fixture::write_temp_file(file, "listed.json.flc");
  const ToolRun run = run_tool({"info", "--json", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"file\": " +
          base::json_quote(path) +
          ",\n"
          "  \"header\": {\"size\": 166, \"magic\": 44818, \"frames\": 0, \"records\": 1, \"width\": 2, "
          "\"height\": 1, \"speed\": 100, \"aspect_dx\": 0, \"aspect_dy\": 0},\n"
          "  \"records\": [\n"
          "    {\"record\": null, \"offset\": 128, \"size\": 16, \"magic\": 61696, \"skipped\": true},\n"
          "    {\"record\": 0, \"offset\": 144, \"size\": 22, \"magic\": 61946, \"chunk_count\": 1, "
          "\"delay_ms\": 50, \"decoded\": true, \"chunks\": [{\"type\": 13, \"name\": \"FLI_BLACK\", "
          "\"offset\": 160, \"size\": 6, \"length\": 6, \"decoded\": true}]}\n"
          "  ],\n"
          "  \"records_decoded\": 1,\n"
          "  \"chunks_decoded\": 1,\n"
          "  \"complete\": true,\n"
          "  \"ends_early\": false,\n"
          "  \"fault\": null\n"
          "}\n");
}

TEST(FlitoolFlc, ChunkTypesAreNamedByTheirWholeTypeWord) {
  // The last row holds types that must stay unnamed: 0x0107 and 0x010C have the low bytes of
  // FLI_SS2 and FLI_LC, and would pass for them if only that byte were compared. Unknown types
  // print as two hex digits when they fit in a byte, otherwise as four.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {4, "FLI_COLOR256"}, {7, "FLI_SS2"},     {11, "FLI_COLOR"},  {12, "FLI_LC"},
      {13, "FLI_BLACK"},   {15, "FLI_BRUN"},   {16, "FLI_COPY"},   {18, "FLI_PSTAMP"},
      {14, "0x0e"},        {0x0107, "0x0107"}, {0x010C, "0x010c"}, {0xFFFF, "0xffff"},
  };
  for (const auto& [type, name] : cases) {
    EXPECT_EQ(flitool::chunk_type_name(type, pictures::Variant::Flc), name) << type;
  }
}

// Pictures of the file's own size, one for each frame record, numbered as
// frame records are, with the file's 8-bit palette.
TEST(FlitoolFlc, FramesWriteEachFrameRecordsPictureAtTheFilesSize) {
  // The odd width leaves one pixel at the end of a row that does not fill a 16-bit word, which the
  // word delta has to handle apart from the others.
  constexpr std::uint16_t W = 7, H = 5;
  // The fixed seed repeats the same pictures on each run. With just four values, equal neighbours
  // and pixels unchanged between the two pictures are common, which gives the encoders runs and
  // skips to work on.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 3);
  Picture a(W * H), b(W * H);
  for (auto& v : a) v = static_cast<std::uint8_t>(value(random));
  for (auto& v : b) v = static_cast<std::uint8_t>(value(random));
  Bytes colours;
  // 256 colours of three components, falling from 255 to 0 and starting again at 255. Values above
  // 63 show that the components reach the PNG as full 8-bit values.
  for (int i = 0; i < 768; ++i) colours.push_back(static_cast<std::uint8_t>(255 - i % 256));
  // The last record is a delta from b back to a, so the three pictures are a, b, a. Each delta is
  // right only on top of the picture before it, and the leading prefix record must not use up
  // number 0.
  const Bytes file = flc_file({.frames = 2, .width = W, .height = H},
                              {frame({}, {.magic = PREFIX_TYPE}),
                               frame({chunk(FLC_COLOR_256, writer::color_payload({{0, colours}})),
                                      chunk(FLI_BRUN, fli::encode::brun_picture(a, W))}),
                               frame({chunk(FLC_WORD_DELTA, fli::encode::word_delta(a, b, W, H))}),
                               frame({chunk(FLC_WORD_DELTA, fli::encode::word_delta(b, a, W, H))})});
  const std::string dir = temp_dir("flc-frames");
  const ToolRun run = run_tool({"frames", fixture::write_temp_file(file, "frames.flc"), dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "3 frames written to " + dir + "\n");
  EXPECT_EQ(files_in(dir), 3u);
  const Picture expected[] = {a, b, a};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Png png = read_png(dir + "/" + exporter::frame_file_name(i));
    ASSERT_TRUE(png.read);
    EXPECT_EQ(png.width, W);
    EXPECT_EQ(png.height, H);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, 3);
    EXPECT_EQ(png.palette, colours);
    EXPECT_EQ(png.pixels, expected[i]);
  }
}

TEST(FlitoolFlc, CheckCountsTheFrameRecordsOfEveryPass) {
  SKIP_WITHOUT_TESTDATA();
  // Three passes give 28 + 2 x 27 = 82 records and 27 + 2 x 24 = 75 chunks: later passes leave out
  // frame record 0 and its three chunks.
  const struct {
    const char* file;
    const char* passes;
    const char* counts;
  } cases[] = {
      // 28 frame records, then 27 a pass from frame record 1; 27 chunks, then 24.
      {"flc/2422.flc", "1", ": ok, 27 frames, 4.62 s a pass; 28 records, 27 chunks in "},
      {"flc/2422.flc", "3", ": ok, 27 frames, 4.62 s a pass; 82 records, 75 chunks in "},
      // No ring record: each pass reads frame record 0 again.
      {"flc/hopper.fli", "2", ": ok, 1 frame, 0.04 s a pass; 2 records, 4 chunks in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts);
    const std::string path = fixture::testdata_path(c.file);
    const ToolRun run = run_tool({"check", path, "--passes", c.passes, "--time"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // A search limited to position 0 tests how the line begins; the measured time that follows
    // differs from run to run.
    EXPECT_EQ(run.out.rfind(path + c.counts, 0), 0u) << run.out;
  }
}

// Every command stops at a fault with flitool's one line on standard error
// and status 255, the player's words where the meaning is the same; what came
// before is kept.
TEST(FlitoolFlc, FaultsEndEveryCommandInOneLineWithStatus255) {
  const Bytes good = frame({chunk(FLI_BLACK, {})});
  const Bytes prefix = frame({}, {.magic = PREFIX_TYPE});
  char overrun_line[80];
  // The faulty record comes after the prefix record of 16 bytes and the good one of 22, so its
  // offset is 128 + 38 = 166.
  std::snprintf(overrun_line, sizeof overrun_line, "     1  %8zu      24       1  FLI_COLOR256 7\n",
                128 + prefix.size() + good.size());
  // One faulty file and what each command must make of it. The same words are expected in the line
  // on standard error and in the JSON fault field; frames_written counts the pictures completed
  // before the fault.
  struct Case {
    const char* name;
    Bytes file;
    std::string words;
    std::string info_tail;  // the listing's last line
    std::size_t frames_written;
  };
  // The first chunk declares 7 bytes, of which 6 are its header, so one byte is left where a
  // two-byte packet count is read. In the last case the bytes 0x00 0x40 form the little-endian
  // opcode 0x4000. An empty listing tail means that the header is refused before anything is
  // printed.
  const Case cases[] = {
      {"a chunk that reads past its size",
       flc_file({.frames = 2}, {prefix, good, frame({writer::chunk_with_size(7, FLC_COLOR_256, {1, 0})})}),
       "CHUNK data overruns frame 1", overrun_line, 1},
      {"a hostile header", flc_file({.width = 65535, .height = 65535}, {good}),
       "Picture size of 65535 x 65535 too big (max 67108864 pixels).", "", 0},
      {"a skipped record smaller than its header",
       flc_file({.frames = 2}, {frame({}, {.magic = PREFIX_TYPE, .size = 10}), good}),
       "Record size of 10 too small (min 16) at offset 128",
       "     -       128      10          skipped: prefix record (type f100)\n", 0},
      {"a word delta opcode not of the format",
       flc_file({.frames = 2}, {good, frame({chunk(FLC_WORD_DELTA, {1, 0, 0x00, 0x40})})}),
       "Word delta opcode of 4000 not known in frame 1", "     1       150      26       1  FLI_SS2 10\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fixture::write_temp_file(c.file, "fault.flc");
    const std::string message = "flitool: " + path + ": " + c.words + "\n";
    ToolRun run = run_tool({"info", path});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    // The min keeps the subtraction from wrapping when the output is shorter than the expected
    // tail. An empty tail matches any output here, which is why the check on emptiness follows.
    const std::size_t tail_at = run.out.size() - std::min(run.out.size(), c.info_tail.size());
    EXPECT_EQ(run.out.substr(tail_at), c.info_tail);
    EXPECT_EQ(run.out.empty(), c.info_tail.empty());

    run = run_tool({"info", "--json", path});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    // The document is closed properly even after a fault, so a script can still parse it.
    // ends_early stays false, as that field stands for a file that merely stops short of its
    // count.
    EXPECT_NE(run.out.find("\"complete\": false,\n  \"ends_early\": false,\n  \"fault\": " +
                           base::json_quote(c.words) + "\n}\n"),
              std::string::npos)
        << run.out;

    run = run_tool({"check", path, "--passes", "2"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");

    // The name is the same for all cases, so temp_dir has to clear the pictures of the case
    // before, or they would be counted again.
    const std::string dir = temp_dir("flc-fault-frames");
    run = run_tool({"frames", path, dir});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files_in(dir), c.frames_written);
  }
}

// `bytes` given to whoever opens a pipe or a FIFO, by a thread that closes
// its end after them.
class Fed {
 public:
  // A pipe, read through /dev/fd; or, when `fifo` is a name, a FIFO made
  // there.
  Fed(const Bytes& bytes, const std::string& fifo) {
    // A reader that stops early must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    if (fifo.empty()) {
      int ends[2];
      // On failure no thread starts and path() stays empty, which the destructor copes with.
      if (pipe(ends) != 0) return;
      read_end_ = ends[0];
      path_ = "/dev/fd/" + std::to_string(ends[0]);
      // The thread gets its own copy of the bytes and takes over the write end, which feed()
      // closes.
      feeder_ = std::thread([bytes, in = ends[1]] { feed(bytes, in); });
    } else {
      // mkfifo fails on a name that exists, and the test makes one Fed after another on the same
      // name.
      std::filesystem::remove(fifo);
      if (mkfifo(fifo.c_str(), 0600) != 0) return;
      path_ = fifo;
      // Opening a FIFO for writing waits until a reader opens it. Done in the constructor it would
      // block for good, since the tool that reads it runs later on the same thread.
      feeder_ = std::thread([bytes, fifo] { feed(bytes, open(fifo.c_str(), O_WRONLY | O_CLOEXEC)); });
    }
  }
  ~Fed() {
    // A FIFO no one opened is opened here, so that its feeder ends.
    if (read_end_ < 0 && !path_.empty()) {
      // O_NONBLOCK makes this open return even when the feeder has already finished and no writer
      // is left. The descriptor is held until after the join, so that a feeder released by it has
      // a reader.
      const int unblock = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (feeder_.joinable()) feeder_.join();
      if (unblock >= 0) close(unblock);
    }
    if (feeder_.joinable()) feeder_.join();
    // Closed after the join, so the pipe has a reader for as long as the feeder writes.
    if (read_end_ >= 0) close(read_end_);
  }
  // The destructor joins the thread and closes the descriptor, so a single object must own both.
  Fed(const Fed&) = delete;
  Fed& operator=(const Fed&) = delete;

  const std::string& path() const { return path_; }

 private:
  // Runs on the feeder thread and owns `out`. A write may take only part of the bytes, hence the
  // loop; an error, such as a reader that has gone, ends it. The close is what lets the reader see
  // the end of the file. A negative `out` is an open that failed.
  static void feed(const Bytes& bytes, int out) {
    if (out < 0) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = write(out, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(out);
  }

  std::string path_;
  // Stays -1 for a FIFO; the destructor tells the two kinds apart by it.
  int read_end_ = -1;
  std::thread feeder_;
};

// An FLC file through a pipe or a FIFO gives what it gives from a file: the
// records it skips, a prefix record among them, are read through.
TEST(FlitoolFlc, APipeOrFifoIsReadAsTheFileIs) {
  std::vector<Bytes> frames;
  // Each picture is 4 x 3 = 12 pixels of one value, the frame's own index, so a lost or repeated
  // frame shows in the exported files.
  for (std::uint8_t i = 0; i < 5; ++i) frames.push_back(frame({chunk(fli::FLI_COPY, Bytes(12, i))}));
  std::vector<Bytes> records = {frame({Bytes(20000, 1)}, {.magic = PREFIX_TYPE})};
  records.insert(records.end(), frames.begin(), frames.end());
  // Position 3 is behind the prefix record and two frames, so the unknown record falls between
  // frames 1 and 2. A pipe cannot seek, so its 9000 bytes have to be read to reach the next frame.
  records.insert(records.begin() + 3, frame({Bytes(9000, 2)}, {.magic = 0x1234}));
  const Bytes file = flc_file({.frames = 4, .width = 4, .height = 3}, records);
  const std::string path = fixture::write_temp_file(file, "fed.flc");
  const std::string from_file_dir = temp_dir("fed-from-file");
  const ToolRun check = run_tool({"check", path});
  const ToolRun info = run_tool({"info", path});
  const ToolRun frames_run = run_tool({"frames", path, from_file_dir});
  // The runs on the regular file are the reference for all that follows, so the test stops here if
  // they are wrong.
  ASSERT_EQ(check.status, 0);
  ASSERT_EQ(check.out.rfind(path + ": ok, 4 frames", 0), 0u) << check.out;
  ASSERT_EQ(files_in(from_file_dir), 5u);
  // The listing after its first line, which names the file.
  const auto listing = [](const std::string& out) { return out.substr(out.find('\n')); };

  const std::string fifo = temp_dir("fed-fifo") + ".fifo";
  for (const std::string& fed_through : {std::string(), fifo}) {
    SCOPED_TRACE(fed_through.empty() ? "a pipe" : "a FIFO");
    {
      // A pipe's bytes can be read once, so each command gets its own Fed. The inner scope ends
      // the feeder before the next one makes the FIFO anew.
      const Fed fed(file, fed_through);
      const ToolRun run = run_tool({"check", fed.path()});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      // Without --time the line holds no measured value, so apart from the path it must match
      // exactly.
      EXPECT_EQ(run.out, fed.path() + check.out.substr(path.size()));
    }
    {
      const Fed fed(file, fed_through);
      const ToolRun run = run_tool({"info", fed.path()});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(listing(run.out), listing(info.out));
    }
    {
      const Fed fed(file, fed_through);
      const std::string dir = temp_dir("fed-frames");
      const ToolRun run = run_tool({"frames", fed.path(), dir});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, "5 frames written to " + dir + "\n");
      EXPECT_EQ(files_in(dir), 5u);
      // The count is tested again so that a failed export does not lead to reading files that are
      // missing. The name built below is good for one-digit numbers only.
      for (int i = 0; i < 5 && files_in(dir) == 5; ++i) {
        const std::string name = "/frame_000" + std::to_string(i) + ".png";
        EXPECT_TRUE(fixture::read_file(dir + name) == fixture::read_file(from_file_dir + name)) << name;
      }
    }
  }
  std::filesystem::remove(fifo);
}

TEST(FlitoolFlc, RealFilesExportTheirPictures) {
  SKIP_WITHOUT_TESTDATA();
  const ToolRun info = run_tool({"info", fixture::testdata_path("flc/2422.flc")});
  EXPECT_EQ(info.status, 0);
  // The sizes chain the offsets: 128 + 2778 = 2906, and 2906 + 3602 = 6508. Frame record 0 is its
  // 16-byte header plus 512 + 778 + 2296.
  const std::string head =
      "magic   af12\n"
      "frames  27 (28 records)\n"
      "width   320\n"
      "height  200\n"
      "speed   171 ms: 5.85 frames/s, 4.62 s for 27 frames\n"
      "aspect  6:5\n"
      "\n"
      "record    offset    size  chunks  chunk types and sizes\n"
      "     -       128    2778          skipped: prefix record (type f100)\n"
      "     0      2906    3602       3  FLI_PSTAMP 512  FLI_COLOR256 778  FLI_BRUN 2296\n"
      "     1      6508    1872       1  FLI_SS2 1856\n";
  EXPECT_NE(info.out.find(head), std::string::npos) << info.out;
  // Record 27 has no chunks, so its picture is the one that record 26 left. It still counts as a
  // record and is exported as the 28th picture.
  EXPECT_NE(
      info.out.find("\n    27     14556      16       0\n\n28 records, 27 chunks, 1 other record skipped\n"),
      std::string::npos)
      << info.out;

  std::string dir = temp_dir("2422-frames");
  ToolRun run = run_tool({"frames", fixture::testdata_path("flc/2422.flc"), dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "28 frames written to " + dir + "\n");
  EXPECT_EQ(files_in(dir), 28u);
  const Png first = read_png(dir + "/frame_0000.png");
  ASSERT_TRUE(first.read);
  EXPECT_EQ(first.width, 320u);
  EXPECT_EQ(first.height, 200u);
  // The animation draws its strokes and comes back to its first picture.
  EXPECT_TRUE(fixture::read_file(dir + "/frame_0027.png") == fixture::read_file(dir + "/frame_0000.png"));
  // A picture from the middle must differ, or the equality above would also hold for an export
  // that wrote the same picture throughout.
  EXPECT_FALSE(fixture::read_file(dir + "/frame_0013.png") == fixture::read_file(dir + "/frame_0000.png"));

  dir = temp_dir("hopper-frames");
  run = run_tool({"frames", fixture::testdata_path("flc/hopper.fli"), dir});
  EXPECT_EQ(run.status, 0);
  // This file has one frame record and none that leads back to the start, so a single picture is
  // written and the message uses the singular.
  EXPECT_EQ(run.out, "1 frame written to " + dir + "\n");
  const Png hopper = read_png(dir + "/frame_0000.png");
  ASSERT_TRUE(hopper.read);
  EXPECT_EQ(hopper.width, 128u);
  EXPECT_EQ(hopper.height, 128u);
}

}  // namespace
