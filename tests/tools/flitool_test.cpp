// flitool: info, check and frames run in process on fixtures, the demo and a
// real file; the pictures read back with libpng; the real program for its
// command line, exit statuses and progress bar.
#include "flitool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <span>
#include <sstream>

#include "all_types.h"
#include "base/json_string.h"
#include "encode/simple_coders.h"
#include "export/frames.h"
#include "export/inspect.h"
#include "flitool_support.h"
#include "options.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/player.h"
#include "png_read.h"
#include "progress.h"
#include "report.h"
#include "test_support.h"

namespace {

using fixture::all_types_file;
using fixture::AllTypes;
using fixture::run_tool;
using fixture::ToolRun;

using writer::Bytes;
using writer::operator+;
using writer::chunk;
using writer::fli_file;
using writer::frame;
using Picture = std::vector<std::uint8_t>;  // the visible 320 x 200 bytes

using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::FLI_LC;
constexpr std::size_t W = 320, H = 200;

// Checks that `path` is the 320 x 200 indexed picture of `picture` through `dac`.
void expect_png_shows(const std::string& path, const Picture& picture, const std::vector<std::uint8_t>& dac) {
  SCOPED_TRACE(path);
  const Png png = read_png(path);
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.width, W);
  EXPECT_EQ(png.height, H);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, 3);
  std::vector<std::uint8_t> expanded;
  for (std::uint8_t v : dac) expanded.push_back(static_cast<std::uint8_t>((v << 2) | (v >> 4)));
  EXPECT_EQ(png.palette, expanded);
  EXPECT_TRUE(png.pixels == picture) << "pixel values differ from display memory";
}

std::string temp_dir(const std::string& name) {
  const std::string path = fixture::write_temp_file({}, name + ".placeholder");
  const std::string dir = path.substr(0, path.rfind('/')) + "/" + name;
  std::filesystem::remove_all(dir);
  return dir;
}

TEST(Flitool, InfoPrintsALineForEachRecordAndJsonForScripts) {
  // Record 0: a colour chunk of 6 + 7 bytes padded to 14; record 1: no chunks.
  const Bytes file = fli_file(
      {.frames = 1}, {frame({chunk(FLI_COLOR, writer::color_payload({{0, {1, 2, 3}}}), true)}), frame({})});
  const std::string path = fixture::write_temp_file(file, "two-records.fli");
  ToolRun run = run_tool({"info", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "file    " + path +
                         "\n"
                         "magic   af11\n"
                         "frames  1 (2 records)\n"
                         "width   320\n"
                         "height  200\n"
                         "speed   5 (1/70 s): 14.00 frames/s, 0.07 s for 1 frame\n"
                         "\n"
                         "record    offset    size  chunks  chunk types and sizes\n"
                         "     0       128      30       1  FLI_COLOR 14\n"
                         "     1       158      16       0\n"
                         "\n"
                         "2 records, 1 chunk\n");

  run = run_tool({"info", "--json", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"file\": " +
          base::json_quote(path) +
          ",\n"
          "  \"header\": {\"size\": 174, \"magic\": 44817, \"frames\": 1, \"records\": 2, \"width\": 320, "
          "\"height\": 200, \"speed\": 5},\n"
          "  \"records\": [\n"
          "    {\"record\": 0, \"offset\": 128, \"size\": 30, \"magic\": 61946, \"chunk_count\": 1, "
          "\"decoded\": true, \"chunks\": [{\"type\": 11, \"name\": \"FLI_COLOR\", \"offset\": 144, "
          "\"size\": 14, \"length\": 14, \"decoded\": true}]},\n"
          "    {\"record\": 1, \"offset\": 158, \"size\": 16, \"magic\": 61946, \"chunk_count\": 0, "
          "\"decoded\": true, \"chunks\": []}\n"
          "  ],\n"
          "  \"records_decoded\": 2,\n"
          "  \"chunks_decoded\": 1,\n"
          "  \"complete\": true,\n"
          "  \"ends_early\": false,\n"
          "  \"fault\": null\n"
          "}\n");

  // A header that promises more records than the file holds: the player
  // stops where the file ends, without a fault, and both forms say so.
  const std::string short_file = fixture::write_temp_file(fli_file({.frames = 5}, {frame({})}), "short.fli");
  run = run_tool({"info", short_file});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\n1 record, 0 chunks (the file ends after 1 of 6 records)\n"), std::string::npos)
      << run.out;
  run = run_tool({"info", "--json", short_file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\"records\": 6,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"complete\": false,\n  \"ends_early\": true,\n  \"fault\": null\n}\n"),
            std::string::npos)
      << run.out;
}

TEST(Flitool, ChunkTypesAreShownByTheirFormatNamesOrTheirCodeInHex) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {11, "FLI_COLOR"},  {12, "FLI_LC"}, {13, "FLI_BLACK"}, {15, "FLI_BRUN"}, {16, "FLI_COPY"},
      {0x010C, "FLI_LC"}, {14, "0x0e"},   {0x0080, "0x80"},  {0, "0x00"},      {0x0704, "0x04"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(flitool::chunk_type_name(type), name) << type;
}

TEST(Flitool, FramesWriteThePictureAfterEachRecordAsIndexedPng) {
  const AllTypes t = all_types_file();
  const std::string path = fixture::write_temp_file(t.file, "all-types.fli");
  const std::string dir = temp_dir("all-types-frames");  // does not exist yet: frames makes it
  const ToolRun run = run_tool({"frames", path, dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");  // standard error is no terminal here: no progress bar
  EXPECT_EQ(run.out, "5 frames written to " + dir + "\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png",
                                             "frame_0003.png", "frame_0004.png"}));
  for (std::size_t r = 0; r < t.pictures.size(); ++r) {
    expect_png_shows(dir + "/" + exporter::frame_file_name(static_cast<std::uint32_t>(r)), t.pictures[r],
                     t.dacs[r]);
  }
}

TEST(Flitool, CheckPlaysTheGivenPassesAndCountsWhatWasDecoded) {
  const std::string path = fixture::write_temp_file(all_types_file().file, "all-types.fli");
  // The first pass plays 5 records (6 chunks); each later one restarts at record 1: 4 records, 4 chunks.
  const struct {
    std::vector<std::string> options;
    std::uint64_t records, chunks;
  } cases[] = {{{}, 5, 6}, {{"--passes", "3"}, 13, 14}, {{"--passes=2"}, 9, 10}};
  // 4 frames at the default speed of 5/70 s: 0.29 s.
  const std::string good = path + ": ok, 4 frames, 0.29 s a pass";
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"check", path};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(run_tool(arguments).out, good + "\n");
    arguments.push_back("--time");
    const ToolRun run = run_tool(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string counts =
        good + "; " + std::to_string(c.records) + " records, " + std::to_string(c.chunks) + " chunks in ";
    EXPECT_EQ(run.out.rfind(counts, 0), 0u) << run.out;
    double seconds = -1, rate = -1;
    EXPECT_EQ(std::sscanf(run.out.c_str() + counts.size(), "%lf s: %lf records/s", &seconds, &rate), 2)
        << run.out;
    EXPECT_GT(seconds, 0);
    // The time is printed to the microsecond, so the rate agrees with it only
    // within that rounding: a few microseconds make a wide range.
    const auto records = static_cast<double>(c.records);
    EXPECT_GE(rate + 0.5, records / (seconds + 0.5e-6));
    if (seconds > 0.5e-6) {
      EXPECT_LE(rate - 0.5, records / (seconds - 0.5e-6));
    }
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  }
}

// A fault keeps the player's words, in flitool's one line that names the
// file, and status 255, whichever command meets it, with the output made
// before it kept.
TEST(Flitool, FaultsKeepThePlayersWordsInFlitoolsLine) {
  const Bytes good_record = frame({chunk(FLI_LC, writer::lc_payload(0, {{{2, -1, {7}}}}))});
  struct Case {
    const char* name;
    std::string path;
    std::string words;
    std::string info_tail;  // the listing's last line
    std::uint32_t frames_written;
  };
  const Bytes two_records = fli_file({.frames = 1}, {good_record, good_record});
  const Case cases[] = {
      {"unknown chunk type in record 1",
       fixture::write_temp_file(fli_file({.frames = 1}, {good_record, frame({chunk(0x000E, {1, 2})})}),
                                "e.fli"),
       "CHUNK type of e unknown", "     1       158      24       1  0x0e 8\n", 1},
      {"chunk data past its record",
       fixture::write_temp_file(fli_file({.frames = 1}, {good_record, frame({chunk(FLI_LC, {0, 0, 1})})}),
                                "o.fli"),
       "CHUNK data overruns frame 1", "     1       158      25       1  FLI_LC 9\n", 1},
      {"frame magic", fixture::write_temp_file(fli_file({}, {frame({}, {.magic = 0xF1FB})}), "m.fli"),
       "Frame Magic number of f1fb not known", "     0       128      16       0\n", 0},
      {"a file cut inside its second record",
       fixture::write_temp_file(Bytes(two_records.begin(), two_records.end() - 3), "cut.fli"),
       "Unexpected end of file in frame 1", "", 1},
      {"a magic of neither variant",
       fixture::write_temp_file(fli_file({.magic = 0xAF13}, {good_record}), "x.fli"),
       "FLI Magic number of af13 not known", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fixture::RunResult player = fixture::run_player_on_file(c.path);
    EXPECT_EQ(player.status, 255);
    EXPECT_EQ(player.error_output, "\n " + c.words);
    const std::string message = "flitool: " + c.path + ": " + c.words + "\n";

    ToolRun run = run_tool({"info", c.path});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    const std::size_t tail_at = run.out.size() - std::min(run.out.size(), c.info_tail.size());
    EXPECT_EQ(run.out.substr(tail_at), c.info_tail);
    EXPECT_EQ(run.out.empty(), c.info_tail.empty() && c.frames_written == 0);

    run = run_tool({"info", "--json", c.path});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    // The fault's words are in the document too, for a script that keeps
    // only standard output.
    EXPECT_NE(run.out.find("\"complete\": false,\n  \"ends_early\": false,\n  \"fault\": " +
                           base::json_quote(c.words) + "\n}\n"),
              std::string::npos)
        << run.out;

    run = run_tool({"check", c.path, "--passes", "2"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");

    const std::string dir = temp_dir("fault-frames");
    run = run_tool({"frames", c.path, dir});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    std::uint32_t written = 0;
    if (std::filesystem::exists(dir)) {
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++written;
    }
    EXPECT_EQ(written, c.frames_written);
    // Nothing is made for a file that fails before its first picture.
    EXPECT_EQ(std::filesystem::exists(dir), c.frames_written > 0);
  }
}

TEST(Flitool, RealFileListsItsRecordsAndItsLastFrameIsItsFirst) {
  SKIP_WITHOUT_TESTDATA();
  const std::string path = fixture::testdata_path("real/a.fli");
  const exporter::InspectResult info = exporter::inspect_file(path);
  EXPECT_EQ(info.status, 0);
  ASSERT_EQ(info.records.size(), 385u);
  EXPECT_EQ(info.header.frames, 384);
  std::map<std::string, int> names;
  for (const auto& r : info.records) {
    EXPECT_TRUE(r.decoded);
    for (const auto& c : r.chunks) {
      ++names[flitool::chunk_type_name(c.type)];
      // Its chunks are padded to even lengths, and their size fields say so.
      EXPECT_EQ(c.length_bytes, c.size) << "record " << *r.number;
    }
  }
  EXPECT_EQ(info.records[0].chunks.size(), 2u);
  EXPECT_EQ(flitool::chunk_type_name(info.records[0].chunks[1].type), "FLI_BRUN");
  EXPECT_EQ(names["FLI_BRUN"], 1);
  EXPECT_GT(names["FLI_LC"], 0);
  EXPECT_GT(names["FLI_COLOR"], 0);

  // The picture after record 0 as the player leaves it.
  Picture first_picture;
  std::vector<std::uint8_t> first_dac;
  auto take_first = [&] {
    if (fli::playback_counts.records_decoded == 1 && first_picture.empty()) {
      first_picture = fixture::visible_picture();
      first_dac = fixture::dac_copy();
    }
  };
  ASSERT_EQ(fixture::run_player_on_file(path, {.key_after_passes = 0, .key_at_poll = 2},
                                        fixture::poll_observer(take_first))
                .status,
            0);

  const std::string dir = temp_dir("real-frames");
  const ToolRun run = run_tool({"frames", path, dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "385 frames written to " + dir + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/frame_0384.png"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame_0385.png"));
  expect_png_shows(dir + "/frame_0000.png", first_picture, first_dac);
  expect_png_shows(dir + "/frame_0384.png", first_picture, first_dac);
  EXPECT_TRUE(fixture::read_file(dir + "/frame_0384.png") == fixture::read_file(dir + "/frame_0000.png"));
  EXPECT_FALSE(fixture::read_file(dir + "/frame_0200.png") == fixture::read_file(dir + "/frame_0000.png"));

  const ToolRun check = run_tool({"check", path, "--passes", "3", "--time"});
  EXPECT_EQ(check.status, 0);
  // 384 frames of 5/70 s; 385 + 2 * 384 records.
  EXPECT_EQ(check.out.rfind(path + ": ok, 384 frames, 27.43 s a pass; 1153 records, ", 0), 0u) << check.out;
  const ToolRun listing = run_tool({"info", path});
  EXPECT_NE(listing.out.find("\nspeed   5 (1/70 s): 14.00 frames/s, 27.43 s for 384 frames\n"),
            std::string::npos)
      << listing.out;
}

TEST(Flitool, DemoFillsTheScreenAndLoopsBackToItsFirstFrame) {
  const exporter::InspectResult info = exporter::inspect_file(DEMO_PATH);
  EXPECT_EQ(info.status, 0);
  ASSERT_EQ(info.records.size(), 121u);
  std::map<std::string, int> names;
  for (const auto& r : info.records) {
    for (const auto& c : r.chunks) ++names[flitool::chunk_type_name(c.type)];
  }
  EXPECT_EQ(info.header.width, 320);
  EXPECT_EQ(info.header.height, 200);
  // The record after the black frame is a whole picture again.
  EXPECT_EQ(names, (std::map<std::string, int>{
                       {"FLI_BLACK", 1}, {"FLI_BRUN", 2}, {"FLI_COLOR", 121}, {"FLI_LC", 118}}));

  const ToolRun check = run_tool({"check", DEMO_PATH, "--time"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out.rfind(std::string(DEMO_PATH) + ": ok, 120 frames, ", 0), 0u) << check.out;
  EXPECT_NE(check.out.find("; 121 records, 242 chunks in "), std::string::npos) << check.out;

  const std::string dir = temp_dir("demo-frames");
  const ToolRun run = run_tool({"frames", DEMO_PATH, dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "121 frames written to " + dir + "\n");
  const Png first = read_png(dir + "/frame_0000.png");
  ASSERT_TRUE(first.read);
  EXPECT_EQ(first.color_type, 3);
  EXPECT_TRUE(fixture::read_file(dir + "/frame_0120.png") == fixture::read_file(dir + "/frame_0000.png"));
}

// Malformed files end in a fault or in playback, never anywhere else.
TEST(Flitool, InfoOnHostileFilesEndsInOneMessageOrNone) {
  SKIP_WITHOUT_TESTDATA();
  for (const auto& entry : std::filesystem::directory_iterator(fixture::testdata_path("fuzz"))) {
    SCOPED_TRACE(entry.path().string());
    const ToolRun run = run_tool({"info", entry.path().string()});
    EXPECT_TRUE(run.status == 0 || run.status == 255) << run.status;
    if (run.status == 255) {
      EXPECT_EQ(run.err.rfind("flitool: " + entry.path().string() + ": ", 0), 0u);
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
      EXPECT_EQ(run.err.back(), '\n');
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(Flitool, AnOutputDirectoryThatCannotBeMadeStopsTheExportBeforeItReads) {
  const std::string path = fixture::write_temp_file(all_types_file().file, "all-types.fli");
  const std::string not_a_dir = fixture::write_temp_file({1}, "plain-file");
  fixture::reset_system();
  const ToolRun run = run_tool({"frames", path, not_a_dir + "/frames"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "flitool: " + not_a_dir + "/frames: Not a directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(fli::playback_counts.records_decoded, 0u);
}

// Every message is one line, `flitool: FILE: WHAT`, ending in one newline,
// with its status: 1 for a file that cannot be read or an output that cannot
// be written (checked before the input is read: the inputs here are missing
// or faulty, and the output is named all the same), 255 for a fault in a
// file's content, in the player's or the FLC decoder's words.
TEST(FlitoolProgram, EachFaultIsOneLineNamingItsFileWithItsStatus) {
  const Bytes good_record = frame({chunk(FLI_BLACK, {})});
  const std::string good =
      fixture::write_temp_file(fli_file({.frames = 1}, {good_record, good_record}), "g.fli");
  const Bytes two = fli_file({.frames = 1}, {good_record, good_record});
  const std::string cut = fixture::write_temp_file(Bytes(two.begin(), two.end() - 2), "cut.fli");
  const std::string magic = fixture::write_temp_file(fli_file({}, {frame({}, {.magic = 0x1234})}), "bad.fli");
  const std::string overrun = fixture::write_temp_file(
      fli_file({.frames = 1}, {good_record, frame({chunk(FLI_LC, {0, 0, 1})})}), "o.fli");
  const std::string flc_small =
      fixture::write_temp_file(writer::flc_file({.width = 0}, {good_record}), "0.flc");
  const std::string flc_overrun = fixture::write_temp_file(
      writer::flc_file({.frames = 1}, {good_record, frame({chunk(FLI_BLACK, {}), chunk(FLI_LC, {0, 0, 1})})}),
      "o.flc");
  const std::string folder = std::filesystem::path(good).parent_path().string();
  const std::string plain = fixture::write_temp_file({1}, "plain");
  const std::string missing = folder + "/missing.fli";
  const struct {
    std::vector<std::string> arguments;
    std::string error;
    int status;
  } cases[] = {
      {{"info", missing}, "flitool: " + missing + ": No such file or directory\n", 1},
      {{"check", "/nonexistent/x.flc"}, "flitool: /nonexistent/x.flc: No such file or directory\n", 1},
      {{"check", folder}, "flitool: " + folder + ": Is a directory\n", 1},
      {{"check", magic}, "flitool: " + magic + ": Frame Magic number of 1234 not known\n", 255},
      {{"info", cut}, "flitool: " + cut + ": Unexpected end of file in frame 1\n", 255},
      {{"gif", overrun, folder + "/o.gif"}, "flitool: " + overrun + ": CHUNK data overruns frame 1\n", 255},
      {{"check", flc_small}, "flitool: " + flc_small + ": Picture size of 0 x 200 too small\n", 255},
      {{"frames", flc_overrun, folder + "/o-frames"},
       "flitool: " + flc_overrun + ": CHUNK data overruns frame 1\n",
       255},
      // Outputs, checked before the input is read.
      {{"gif", missing, folder}, "flitool: " + folder + ": Is a directory\n", 1},
      {{"gif", missing, folder + "/"}, "flitool: " + folder + "/: Is a directory\n", 1},
      {{"gif", missing, folder + "/none/a.gif"},
       "flitool: " + folder + "/none/a.gif: No such file or directory\n",
       1},
      {{"frames", missing, plain}, "flitool: " + plain + ": Not a directory\n", 1},
      {{"frames", magic, plain + "/frames"}, "flitool: " + plain + "/frames: Not a directory\n", 1},
      {{"make", folder + "/none/a.fli", missing},
       "flitool: " + folder + "/none/a.fli: No such file or directory\n",
       1},
      {{"make", folder, missing}, "flitool: " + folder + ": Is a directory\n", 1},
      {{"info", good, "--fast"}, "flitool: unknown option '--fast' for info (try flitool info --help)\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ToolRun run = fixture::run_flitool(c.arguments);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, c.status);
  }
  // A GIF begun before a fault is removed; the pictures before it stand.
  EXPECT_FALSE(std::filesystem::exists(folder + "/o.gif"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/o-frames/frame_0000.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/o-frames/frame_0001.png"));
}

// check goes on past faults, one line for each file, and its status is the
// worst: a file that cannot be read, then a fault, then success.
TEST(FlitoolProgram, CheckGivesOneLineForEachFileAndTheWorstStatus) {
  const Bytes record = frame({chunk(FLI_BLACK, {})});
  const std::string a =
      fixture::write_temp_file(fli_file({.frames = 2, .speed = 7}, {record, record, record}), "a.fli");
  const std::string flc = fixture::write_temp_file(
      writer::flc_file({.frames = 3, .speed_ms = 171}, {record, record, record, record}), "c.flc");
  const std::string bad = fixture::write_temp_file(fli_file({}, {frame({}, {.magic = 0x1234})}), "bad.fli");
  const std::string missing = "/nonexistent/missing.fli";
  const std::string a_line = a + ": ok, 2 frames, 0.20 s a pass\n";
  const std::string flc_line = flc + ": ok, 3 frames, 0.51 s a pass\n";
  const std::string bad_line = "flitool: " + bad + ": Frame Magic number of 1234 not known\n";
  const std::string missing_line = "flitool: " + missing + ": No such file or directory\n";

  ToolRun run = fixture::run_flitool({"check", a, flc, bad, missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, a_line + flc_line);
  EXPECT_EQ(run.err, bad_line + missing_line);

  run = fixture::run_flitool({"check", missing, bad, "--quiet"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, missing_line + bad_line);

  run = fixture::run_flitool({"check", a, bad, flc, "--quiet"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, bad_line);

  run = fixture::run_flitool({"check", a, flc});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, a_line + flc_line);
  EXPECT_EQ(run.err, "");

  // info follows the same rule; its JSON is an array for several files.
  run = fixture::run_flitool({"info", a, bad});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, bad_line);
  EXPECT_NE(run.out.find("speed   7 (1/70 s): 10.00 frames/s, 0.20 s for 2 frames\n"), std::string::npos);
  run = fixture::run_flitool({"info", flc});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("speed   171 ms: 5.85 frames/s, 0.51 s for 3 frames\n"), std::string::npos)
      << run.out;
  run = fixture::run_flitool({"info", "--json", a, flc, missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("[\n{\n  \"file\": ", 0), 0u) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '{') - std::count(run.out.begin(), run.out.end(), '}'),
            0);
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "}\n]\n");
}

// Standard output takes a GIF or a made file, but not on a terminal; the
// line that says what was written then goes to standard error.
TEST(FlitoolProgram, GifAndMakeWriteToStandardOutputButNotToATerminal) {
  const Bytes record = frame({chunk(FLI_BLACK, {})});
  const std::string a = fixture::write_temp_file(fli_file({.frames = 1}, {record, record}), "stdout.fli");
  ToolRun run = fixture::run_flitool({"gif", a, "-"});
  EXPECT_EQ(run.status, 0);
  // What was written is said on standard error, out of the GIF's way.
  EXPECT_EQ(run.err, "1 frame written to -\n");
  EXPECT_EQ(run.out.rfind("GIF89a", 0), 0u);
  EXPECT_EQ(run.out.back(), ';');  // the GIF's trailer, and nothing after it

  const std::string dir = temp_dir("stdout-frames");
  ASSERT_EQ(fixture::run_flitool({"frames", a, dir}).status, 0);
  run = fixture::run_flitool({"make", "-", dir});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "1 frame written to - (" + std::to_string(run.out.size()) + " bytes)\n");
  // An FLI file whose header's size is what was written.
  ASSERT_GE(run.out.size(), 128u);
  const Bytes made(run.out.begin(), run.out.end());
  EXPECT_EQ(made[0] | made[1] << 8 | made[2] << 16 | made[3] << 24, static_cast<int>(made.size()));
  EXPECT_EQ(made[4] | made[5] << 8, 0xAF11);

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"gif", a, "-"}, std::vector<std::string>{"make", "-", dir}}) {
    int status = 0;
    const std::string terminal = fixture::run_program_on_a_terminal(
        {"sh", "-c", "exec \"$0\" \"$@\" >/dev/tty", FLITOOL_PATH, command[0], command[1], command[2]},
        status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(terminal.find("flitool: standard output is a terminal; name a file or redirect it\r\n"),
              std::string::npos)
        << terminal;
  }
}

// Every command ends through one door: 1 for an input that cannot be read
// or an output that cannot be written (standard output full, for the
// commands that write there; no view, for play), 2 for a wrong command line,
// 255 for a fault in a file's content. The message is one line that names
// the file concerned, or the command line's mistake.
TEST(FlitoolProgram, EveryCommandHasOneStatusForEachKindOfFailure) {
  const std::string good =
      fixture::write_temp_file(fli_file({.frames = 1}, {frame({}), frame({})}), "s-good.fli");
  const std::string fault = fixture::write_temp_file(fli_file({.magic = 0xAF13}, {frame({})}), "s-fault.fli");
  const std::string not_png = fixture::write_temp_file(Bytes(10, 'x'), "s-not.png");
  const std::string folder = std::filesystem::path(good).parent_path().string();
  const std::string missing = folder + "/s-missing.fli";
  const std::string missing_png = folder + "/s-missing.png";
  const std::string nowhere = folder + "/s-none/";
  // Standard output on a full device, standard input on nothing.
  const auto to_full = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", FLITOOL_PATH});
    return arguments;
  };
  const auto tool = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), FLITOOL_PATH);
    return arguments;
  };
  struct Cell {
    std::vector<std::string> command;
    int status;
    std::string named;  // what the message names first: a file, or "" for a usage line
  };
  const struct {
    const char* command;
    Cell unreadable, unwritable, usage, fault;
  } rows[] = {
      {"info",
       {tool({"info", missing}), 1, missing},
       {to_full({"info", good}), 1, "cannot write standard output"},
       {tool({"info", good, "--bogus"}), 2, ""},
       {tool({"info", fault}), 255, fault}},
      {"check",
       {tool({"check", missing}), 1, missing},
       {to_full({"check", good}), 1, "cannot write standard output"},
       {tool({"check", good, "--passes", "0"}), 2, ""},
       {tool({"check", fault}), 255, fault}},
      {"frames",
       {tool({"frames", missing, folder + "/s-frames"}), 1, missing},
       {tool({"frames", good, not_png + "/frames"}), 1, not_png + "/frames"},
       {tool({"frames", good, folder + "/s-frames", "--bogus"}), 2, ""},
       {tool({"frames", fault, folder + "/s-frames"}), 255, fault}},
      {"gif",
       {tool({"gif", missing, folder + "/s.gif"}), 1, missing},
       {tool({"gif", good, nowhere + "s.gif"}), 1, nowhere + "s.gif"},
       {tool({"gif", good, folder + "/s.gif", "--scale", "0"}), 2, ""},
       {tool({"gif", fault, folder + "/s.gif"}), 255, fault}},
      {"webp",
       {tool({"webp", missing, folder + "/s.webp"}), 1, missing},
       {tool({"webp", good, nowhere + "s.webp"}), 1, nowhere + "s.webp"},
       {tool({"webp", good, folder + "/s.webp", "--fps", "x"}), 2, ""},
       {tool({"webp", fault, folder + "/s.webp"}), 255, fault}},
      {"video",
       {tool({"video", missing, folder + "/s.mkv"}), 1, missing},
       {tool({"video", good, nowhere + "s.mkv"}), 1, nowhere + "s.mkv"},
       {tool({"video", good, folder + "/s.avi"}), 2, ""},
       {tool({"video", fault, folder + "/s.mkv"}), 255, fault}},
      {"apng",
       {tool({"apng", missing, folder + "/s-apng.png"}), 1, missing},
       {tool({"apng", good, nowhere + "s.png"}), 1, nowhere + "s.png"},
       {tool({"apng", good, folder + "/s-apng.png", "--frames", "x"}), 2, ""},
       {tool({"apng", fault, folder + "/s-apng.png"}), 255, fault}},
      {"gif --to",
       {tool({"gif", "--to", folder + "/s-to", missing}), 1, missing},
       {tool({"gif", "--to", not_png, good}), 1, not_png},
       {tool({"gif", "--to", folder + "/s-to"}), 2, ""},
       {tool({"gif", "--to", folder + "/s-to", fault}), 255, fault}},
      {"sheet",
       {tool({"sheet", missing, folder + "/s-sheet.png"}), 1, missing},
       {tool({"sheet", good, nowhere + "s.png"}), 1, nowhere + "s.png"},
       {tool({"sheet", good, "-"}), 2, ""},
       {tool({"sheet", fault, folder + "/s-sheet.png"}), 255, fault}},
      {"thumbnail",
       {tool({"thumbnail", missing, folder + "/s-thumb.png"}), 1, missing},
       {tool({"thumbnail", good, nowhere + "t.png"}), 1, nowhere + "t.png"},
       {tool({"thumbnail", good, folder + "/s-thumb.png", "--size", "0"}), 2, ""},
       {tool({"thumbnail", fault, folder + "/s-thumb.png"}), 255, fault}},
      {"play",
       {tool({"play", "--terminal", missing}), 1, missing},
       {tool({"play", "--terminal", good}), 1, good},
       {tool({"play", good, "--fps", "0"}), 2, ""},
       {tool({"play", "--terminal", fault}), 255, fault}},
      {"make",
       {tool({"make", folder + "/s-made.fli", missing_png}), 1, missing_png},
       {tool({"make", nowhere + "s.fli", not_png}), 1, nowhere + "s.fli"},
       {tool({"make", folder + "/s-made.fli", not_png, "--variant", "gif"}), 2, ""},
       {tool({"make", folder + "/s-made.fli", not_png}), 255, not_png}},
  };
  for (const auto& row : rows) {
    for (const auto& [kind, cell] :
         {std::pair{"unreadable input", &row.unreadable}, std::pair{"unwritable output", &row.unwritable},
          std::pair{"usage", &row.usage}, std::pair{"fault", &row.fault}}) {
      SCOPED_TRACE(std::string(row.command) + ", " + kind);
      const fixture::ProgramRun run = fixture::run_program(cell->command);
      EXPECT_EQ(run.status, cell->status) << run.err;
      EXPECT_EQ(run.err.rfind("flitool: " + cell->named, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      if (cell->named.empty()) {
        const std::string name(row.command);
        EXPECT_NE(run.err.find(" (try flitool " + name.substr(0, name.find(' ')) + " --help)\n"),
                  std::string::npos)
            << run.err;
      }
    }
  }
  // Nothing is left of a run that failed.
  for (const char* name :
       {"s.gif", "s.webp", "s-apng.png", "s.mkv", "s-sheet.png", "s-thumb.png", "s-made.fli", "s-frames"}) {
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + name)) << name;
  }
}

// "-" as an input is standard input, for every command that reads one: a
// file given as standard input, or a pipe, which is read once as it comes.
TEST(FlitoolProgram, ADashReadsStandardInput) {
  const std::string good = fixture::write_temp_file(
      fli_file({.frames = 1}, {frame({chunk(FLI_BLACK, {})}), frame({chunk(FLI_BLACK, {})})}), "dash.fli");
  const std::string folder = temp_dir("dash");
  std::filesystem::create_directories(folder);
  // The command with standard input from `good`, as a file or through a pipe.
  const auto from_stdin = [&](std::vector<std::string> arguments, bool pipe) {
    arguments.insert(arguments.begin(),
                     {"/bin/sh", "-c", pipe ? "f=$0; cat \"$f\" | \"$@\"" : "f=$0; exec \"$@\" <\"$f\"", good,
                      FLITOOL_PATH});
    return fixture::run_program(arguments);
  };
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a file");
    fixture::ProgramRun run = from_stdin({"info", "-"}, pipe);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("file    -\nmagic   af11\n", 0), 0u) << run.out;
    run = from_stdin({"info", "--json", "-"}, pipe);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"complete\": true"), std::string::npos) << run.out;
    run = from_stdin({"check", "-"}, pipe);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "-: ok, 1 frame, 0.07 s a pass\n");
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"frames", "-", folder + "/frames", "--force"},
                                               {"gif", "-", folder + "/d.gif"},
                                               {"webp", "-", folder + "/d.webp"},
                                               {"video", "-", folder + "/d.mkv"},
                                               {"sheet", "-", folder + "/d.png"},
                                               {"thumbnail", "-", folder + "/t.png"}}) {
      SCOPED_TRACE(command[0]);
      std::filesystem::remove_all(command[2]);
      run = from_stdin(command, pipe);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(std::filesystem::exists(command[2]));
    }
    // play reads standard input too: here it finds no view, as it would for
    // the file by its name.
    run = from_stdin({"play", "--terminal", "--once", "-"}, pipe);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "flitool: -: no window system and no terminal to play it in\n");
  }
  // More than one pass of a pipe cannot be read.
  const fixture::ProgramRun twice = from_stdin({"check", "-", "--passes", "2"}, true);
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "flitool: -: a pipe is read once; give a file to read it again\n");

  // make's original may be standard input; its pictures, read more than
  // once, may not.
  fixture::ProgramRun run =
      from_stdin({"make", folder + "/again.fli", folder + "/frames", "--like", "-"}, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "/again.fli"));
  const ToolRun dash = fixture::run_flitool({"make", folder + "/none.fli", "-"});
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dash.err.rfind("flitool: make reads its pictures more than once", 0), 0u) << dash.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/none.fli"));
}

TEST(FlitoolProgram, WrongCommandLinesGiveOneLineAndStatusTwo) {
  const std::string file = fixture::write_temp_file(fli_file({}, {frame({})}), "cli.fli");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "flitool: missing command (try flitool --help)\n"},
      {{"view", file}, "flitool: unknown command 'view' (try flitool --help)\n"},
      {{"--verbose"}, "flitool: unknown option '--verbose' (try flitool --help)\n"},
      {{"info"}, "flitool: info needs FILE (try flitool info --help)\n"},
      {{"play", file, file},
       "flitool: unexpected argument '" + file + "' for play (try flitool play --help)\n"},
      {{"info", file, "--passes", "2"},
       "flitool: unknown option '--passes' for info (try flitool info --help)\n"},
      {{"check", file, "--json"}, "flitool: unknown option '--json' for check (try flitool check --help)\n"},
      {{"check", file, "--passes"}, "flitool: --passes needs a number (try flitool check --help)\n"},
      {{"check", file, "--passes", "0"},
       "flitool: --passes needs a whole number of at least 1, not '0' (try flitool check --help)\n"},
      {{"check", file, "--passes=-3"},
       "flitool: --passes needs a whole number of at least 1, not '-3' (try flitool check --help)\n"},
      {{"check", file, "--passes", "99999999999999999999"},
       "flitool: --passes needs a whole number of at least 1, not '99999999999999999999' (try flitool check "
       "--help)\n"},
      {{"frames", file}, "flitool: frames needs FILE and OUTDIR (try flitool frames --help)\n"},
      {{"gif", file}, "flitool: gif needs FILE and OUT.gif (try flitool gif --help)\n"},
      {{"gif", file, "o.gif", "--fps", "0"},
       "flitool: --fps needs a whole number from 1 to 1000, not '0' (try flitool gif --help)\n"},
      {{"gif", file, "o.gif", "--scale=65"},
       "flitool: --scale needs a whole number from 1 to 64, not '65' (try flitool gif --help)\n"},
      {{"gif", file, "o.gif", "--transparent", "256"},
       "flitool: --transparent needs a palette index from 0 to 255, not '256' (try flitool gif --help)\n"},
      {{"gif", file, "o.gif", "--transparent", "-1"},
       "flitool: --transparent needs a palette index from 0 to 255, not '-1' (try flitool gif --help)\n"},
      {{"gif", file, "o.gif", "--once=1"},
       "flitool: unknown option '--once=1' for gif (try flitool gif --help)\n"},
      {{"play"}, "flitool: play needs FILE (try flitool play --help)\n"},
      {{"play", file, "--fps", "1001"},
       "flitool: --fps needs a whole number from 1 to 1000, not '1001' (try flitool play --help)\n"},
      {{"play", file, "--scale", "2"},
       "flitool: unknown option '--scale' for play (try flitool play --help)\n"},
      {{"play", file, "--terminal-graphics", "iterm"},
       "flitool: --terminal-graphics needs kitty, sixel or blocks, not 'iterm' (try flitool play --help)\n"},
      // Names are taken whole, never by their beginning.
      {{"check", file, "--pass", "2"},
       "flitool: unknown option '--pass' for check (try flitool check --help)\n"},
      {{"check", file, "--pass"}, "flitool: unknown option '--pass' for check (try flitool check --help)\n"},
      {{"check", file, "--=5"}, "flitool: unknown option '--=5' for check (try flitool check --help)\n"},
      {{"info", file, "--js"}, "flitool: unknown option '--js' for info (try flitool info --help)\n"},
      {{"info", file, "--json=x"}, "flitool: unknown option '--json=x' for info (try flitool info --help)\n"},
      // -h stands alone, and after "--" everything is an operand.
      {{"info", file, "-hx"}, "flitool: unknown option '-hx' for info (try flitool info --help)\n"},
      {{"play", file, "--", "-h"}, "flitool: unexpected argument '-h' for play (try flitool play --help)\n"},
      {{"play", file, "--", "--once"},
       "flitool: unexpected argument '--once' for play (try flitool play --help)\n"},
      {{"play", file, "-"}, "flitool: unexpected argument '-' for play (try flitool play --help)\n"},
      // A value is whatever follows, even "--" or nothing after "=".
      {{"check", file, "--passes", "--"},
       "flitool: --passes needs a whole number of at least 1, not '--' (try flitool check --help)\n"},
      {{"check", file, "--passes="},
       "flitool: --passes needs a whole number of at least 1, not '' (try flitool check --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ToolRun run = fixture::run_flitool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
}

// In process, as the tests run it: each line is read afresh, even after one
// that stopped inside a cluster of short options, and options may come before,
// among or after operands even under POSIXLY_CORRECT.
TEST(Flitool, EachCommandLineIsReadAfreshWithOptionsAnywhere) {
  const std::string file = fixture::write_temp_file(all_types_file().file, "order.fli");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out_start;
  } lines[] = {
      {{"info", file, "-xh"}, 2, ""},
      {{"check", file, "--passes", "3", "--time"}, 0, file + ": ok, 4 frames, 0.29 s a pass; 13 records"},
      {{"check", "--time", "--passes=3", file}, 0, file + ": ok, 4 frames, 0.29 s a pass; 13 records"},
      {{"check", "--passes", "3", "--time", "--", file},
       0,
       file + ": ok, 4 frames, 0.29 s a pass; 13 records"},
      {{"info", "--json", file}, 0, "{"},
      {{"info", file, "--json"}, 0, "{"},
      // Help wins even where it would be the value of --passes.
      {{"check", file, "--passes", "--help"}, 0, "usage: flitool check"},
      {{"info", "--verbose", file, "-h"}, 0, "usage: flitool info"},
  };
  for (const char* posixly_correct : {"", "1"}) {
    SCOPED_TRACE(std::string("POSIXLY_CORRECT=") + posixly_correct);
    if (*posixly_correct) {
      setenv("POSIXLY_CORRECT", posixly_correct, 1);
    } else {
      unsetenv("POSIXLY_CORRECT");
    }
    for (const auto& line : lines) {
      std::string shown;
      for (const std::string& a : line.arguments) shown += " " + a;
      SCOPED_TRACE(shown);
      const ToolRun run = run_tool(line.arguments);
      EXPECT_EQ(run.status, line.status) << run.err;
      EXPECT_EQ(run.out.rfind(line.out_start, 0), 0u) << run.out;
    }
  }
  unsetenv("POSIXLY_CORRECT");
}

TEST(FlitoolProgram, HelpExplainsEachCommandWithAnExample) {
  ToolRun run = fixture::run_flitool({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* command : {"info FILE", "check FILE", "frames FILE OUTDIR", "gif FILE OUT.gif"}) {
    EXPECT_NE(run.out.find(command), std::string::npos) << command;
  }
  const std::pair<const char*, const char*> commands[] = {
      {"info", "flitool info *.fli --json"},
      {"check", "flitool check animation.fli --passes 10 --time"},
      {"frames", "flitool frames animation.fli frames/"},
      {"gif", "flitool gif animation.fli animation.gif --scale 2"},
  };
  for (const auto& [command, example] : commands) {
    run = fixture::run_flitool({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(std::string("usage: flitool ") + command, 0), 0u) << run.out;
    EXPECT_NE(run.out.find(example), std::string::npos) << run.out;
  }
  // Every help text fits 80 columns.
  for (const char* command : {"--help", "info", "check", "frames", "gif", "make", "play"}) {
    std::vector<std::string> arguments{command};
    if (arguments[0] != "--help") arguments.push_back("--help");
    run = fixture::run_flitool(arguments);
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << command << ": " << line;
  }
  run = fixture::run_flitool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("flitool [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.out;
  // Help wins over a mistake elsewhere on the line.
  EXPECT_EQ(fixture::run_flitool({"check", "--passes", "0", "-h"}).status, 0);
}

// Every option a command takes is named where users look for it: on the
// command's lines of `flitool --help`, in its man page synopsis, and in its
// bash completion.
TEST(FlitoolProgram, EveryOptionIsInTheHelpTheManSynopsisAndTheCompletion) {
  const std::pair<const char*, std::span<const flitool::Option>> commands[] = {
      {"info", flitool::INFO_OPTIONS},           {"check", flitool::CHECK_OPTIONS},
      {"frames", flitool::FRAMES_OPTIONS},       {"gif", flitool::GIF_OPTIONS},
      {"make", flitool::MAKE_OPTIONS},           {"play", flitool::PLAY_OPTIONS},
      {"thumbnail", flitool::THUMBNAIL_OPTIONS}, {"webp", flitool::WEBP_OPTIONS},
      {"video", flitool::VIDEO_OPTIONS},         {"sheet", flitool::SHEET_OPTIONS},
      {"apng", flitool::APNG_OPTIONS},
  };
  const std::string help = fixture::run_flitool({"--help"}).out;
  const Bytes man_bytes = fixture::read_file(DIST_DIR "/flitool.1");
  std::string man(man_bytes.begin(), man_bytes.end());
  man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
  const std::size_t synopsis_start = man.find(".SH SYNOPSIS");
  const std::string synopsis = man.substr(synopsis_start, man.find(".SH DESCRIPTION") - synopsis_start);
  const Bytes completion_bytes = fixture::read_file(DIST_DIR "/flitool.bash-completion");
  const std::string completion(completion_bytes.begin(), completion_bytes.end());

  // The part of `text` from the line that begins with `start` to the first
  // line after it that begins with `next`.
  const auto part = [](const std::string& text, const std::string& start, const std::regex& next) {
    const std::size_t begin = text.find(start);
    if (begin == std::string::npos) return std::string();
    std::smatch after;
    const std::string rest = text.substr(begin + start.size());
    return std::regex_search(rest, after, next) ? rest.substr(0, static_cast<std::size_t>(after.position()))
                                                : rest;
  };
  // --to and --jobs, shared by the exports, are named once for them all: in
  // the help's paragraph on many files, and on the synopsis's line of its own
  // that lists the commands taking them.
  const std::string help_batch = part(help, "\nMany files at once:", std::regex("\n\n"));
  const std::string man_batch = part(synopsis, ".B flitool\n.BR ", std::regex("\n\\.br"));
  for (const auto& [command, options] : commands) {
    SCOPED_TRACE(command);
    std::string help_lines = part(help, std::string("\n  ") + command + " ", std::regex("\n(  [a-z]|\n)"));
    std::string man_lines =
        part(synopsis, std::string(".B flitool ") + command + "\n", std::regex("\n\\.br"));
    const bool batch = std::any_of(options.begin(), options.end(),
                                   [](const flitool::Option& o) { return std::string_view(o.name) == "to"; });
    if (batch) {
      EXPECT_NE(help_batch.find(command), std::string::npos) << command << " not in:" << help_batch;
      EXPECT_NE(man_batch.find(command), std::string::npos) << command << " not in:" << man_batch;
      help_lines += help_batch;
      man_lines += man_batch;
    }
    const std::string completed =
        part(completion, std::string("    ") + command + ") options=", std::regex("\n"));
    ASSERT_FALSE(help_lines.empty());
    ASSERT_FALSE(man_lines.empty());
    ASSERT_FALSE(completed.empty());
    for (const flitool::Option& option : options) {
      // --terminal is not found inside --terminal-graphics.
      const std::regex named(std::string("--") + option.name + "(?![-a-z])");
      EXPECT_TRUE(std::regex_search(help_lines, named)) << option.name << " not in:" << help_lines;
      EXPECT_TRUE(std::regex_search(man_lines, named)) << option.name << " not in:" << man_lines;
      EXPECT_TRUE(std::regex_search(completed, named)) << option.name << " not in:" << completed;
    }
  }
}

TEST(FlitoolProgram, FaultsEndWithThePlayersWordsAndStatus255) {
  const std::string file =
      fixture::write_temp_file(fli_file({}, {frame({}, {.size = 50017}) + Bytes(50001, 0)}), "big.fli");
  for (const char* command : {"info", "check"}) {
    const ToolRun run = fixture::run_flitool({command, file});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "flitool: " + file + ": Frame size of 50001 too big (max 50000).\n");
  }
}

// A disk that fills up, as a limit on the size of any file the program writes
// (16 blocks of 512 or 1024 bytes, whichever the shell counts: both fall
// between the two pictures' sizes), with the signal that would end the
// program ignored so that the write fails instead. Every picture left under
// its name is complete, and the message names the picture and the reason.
TEST(FlitoolProgram, APictureThatCannotBeWrittenLeavesNothingHalfWritten) {
  constexpr std::uint16_t ROWS = 100;
  Picture noise(W * ROWS);
  std::uint32_t state = 1;
  for (std::uint8_t& pixel : noise) {
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  // A black picture is about 1 KB as a PNG; noise, which no compression shrinks, over 32 KB.
  const Bytes black = frame({});
  const Bytes noisy = frame({chunk(FLI_COPY, noise)});
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    std::vector<std::string> complete;
    std::string failed;
  };
  // Pictures after the one that fails may already be compressed: none of
  // them is left under its name.
  const Case cases[] = {
      {"black-then-noise", {black, noisy}, {"frame_0000.png"}, "frame_0001.png"},
      {"noise-first", {noisy, black}, {}, "frame_0000.png"},
      {"noise-among-black",
       {black, black, black, black, noisy, black, black, black},
       {"frame_0000.png", "frame_0001.png", "frame_0002.png", "frame_0003.png"},
       "frame_0004.png"},
  };
  const std::vector<std::uint8_t> dac(platform::DEFAULT_PALETTE.begin(), platform::DEFAULT_PALETTE.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = fixture::write_temp_file(
        fli_file({.frames = static_cast<std::uint16_t>(c.records.size() - 1), .height = ROWS}, c.records),
        std::string(c.name) + ".fli");
    const std::string dir = temp_dir(std::string(c.name) + "-frames");
    const fixture::ProgramRun run = fixture::run_program(
        {"sh", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"", FLITOOL_PATH, "frames", file, dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "flitool: cannot write " + dir + "/" + c.failed + ": File too large\n");
    EXPECT_EQ(run.out, "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.complete);
    for (const std::string& name : c.complete) expect_png_shows(dir + "/" + name, Picture(W * H, 0), dac);
  }
}

// Output that cannot be written is an error of every command, however much of
// it there is and wherever it fails, not output silently lost.
TEST(FlitoolProgram, StandardOutputThatCannotBeWrittenGivesStatusOne) {
  SKIP_WITHOUT_TESTDATA();
  const std::string file = fixture::write_temp_file(all_types_file().file, "full.fli");
  const std::string real = fixture::testdata_path("real/a.fli");  // a listing of many blocks
  const std::vector<std::vector<std::string>> commands = {
      {"info", file},
      {"info", file, "--json"},
      {"info", real},
      {"check", file},
      {"frames", file, temp_dir("full-frames")},
      {"--help"},
      {"frames", "--help"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(testing::PrintToString(command));
    std::vector<std::string> shell = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", FLITOOL_PATH};
    shell.insert(shell.end(), command.begin(), command.end());
    const fixture::ProgramRun run = fixture::run_program(shell);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "flitool: cannot write standard output: No space left on device\n");
  }
}

TEST(FlitoolProgram, ProgressBarIsDrawnInPlaceOnlyOnATerminalAndClearedAtTheEnd) {
  const std::string file = fixture::write_temp_file(all_types_file().file, "bar.fli");
  int status = 0;
  const std::string seen =
      fixture::run_flitool_on_a_terminal({"frames", file, temp_dir("bar-frames")}, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string last = "\r" + flitool::progress_line(5, 5);
  EXPECT_EQ(seen.rfind("\r" + flitool::progress_line(1, 5), 0), 0u) << seen;
  ASSERT_NE(seen.find(last), std::string::npos) << seen;
  // Then the bar is wiped, and nothing else is written.
  EXPECT_EQ(seen.substr(seen.find(last) + last.size()), "\r" + std::string(last.size() - 1, ' ') + "\r");
  EXPECT_EQ(seen.find('\n'), std::string::npos);

  // Not a terminal: nothing on standard error.
  const ToolRun run = fixture::run_flitool({"frames", file, temp_dir("no-bar-frames")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "5 frames written to " + temp_dir("no-bar-frames") + "\n");
}

TEST(FlitoolProgram, GifSaysOnceWhenTheFileIsFasterThanAGifShows) {
  // Speed 1: 70 frames a second.
  const std::string file = fixture::write_temp_file(
      fli_file({.frames = 3, .speed = 1}, {frame({}), frame({}), frame({}), frame({})}), "fast.fli");
  const std::string out = temp_dir("fast") + ".gif";
  ToolRun run = fixture::run_flitool({"gif", file, out, "--transparent", "0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "flitool: " + file + ": frames shorter than 2/100 s show for 2/100 s each in the GIF\n");
  EXPECT_EQ(run.out, "3 frames written to " + out + "\n");
  EXPECT_TRUE(std::filesystem::exists(out));
  // An asked rate that is too fast is named as what is too fast.
  run = fixture::run_flitool({"gif", file, out, "--fps", "100"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.err,
      "flitool: --fps 100 is faster than 50 frames a second; each frame shows for 2/100 s in the GIF\n");
}

TEST(Flitool, ProgressLineFillsInProportion) {
  EXPECT_EQ(flitool::progress_line(0, 4), "frames [" + std::string(40, '.') + "] 0/4");
  EXPECT_EQ(flitool::progress_line(1, 4), "frames [" + std::string(10, '#') + std::string(30, '.') + "] 1/4");
  EXPECT_EQ(flitool::progress_line(4, 4), "frames [" + std::string(40, '#') + "] 4/4");
  // A file with more records than its header counts never overfills the bar.
  EXPECT_EQ(flitool::progress_line(5, 4), "frames [" + std::string(40, '#') + "] 5/4");
}

TEST(Flitool, JsonStringsAreEscapedAndStayValidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path.fli", "\"plain/path.fli\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tnew\nbell\x07", "\"tab\\tnew\\nbell\\u0007\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e\""},
      {"bad\xff byte", "\"bad\\ufffd byte\""},
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
      {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(base::json_quote(text), quoted) << text;
}

}  // namespace
