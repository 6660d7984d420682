// flitool make on the command line: what it says, its options, its errors
// and its progress; the files it makes read alike in every reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "encode/make_fixtures.h"
#include "fli/records.h"
#include "flitool_support.h"
#include "progress.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::expect_every_reader_sees;
using fixture::fresh_dir;
using fixture::names_in;
using fixture::ToolRun;
using fixture::write_indexed_png;
// The size every picture here must have; indexed pictures are W * H bytes, one for each pixel.
constexpr std::uint32_t W = fixture::MAKE_WIDTH, H = fixture::MAKE_HEIGHT;

std::string one_picture_dir() {
  // Made on the first call and shared by the tests in this process, so a test may read the folder
  // but must not write to it. Each picture is filled with a single index, 3 or 4, under the same
  // grey palette, which makes the expected frames easy to state.
  static const std::string dir = [] {
    const std::string d = fresh_dir("one");
    write_indexed_png(d + "/a.png", Bytes(W * H, 3), Bytes(768, 40));
    write_indexed_png(d + "/b.png", Bytes(W * H, 4), Bytes(768, 40));
    return d;
  }();
  return dir;
}

TEST(FlitoolMake, MakesTheFileAndSaysSo) {
  const std::string out = fresh_dir("cli") + "/out.fli";
  const ToolRun run = fixture::run_flitool({"make", out, one_picture_dir()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::size_t size = fs::file_size(out);
  EXPECT_EQ(run.out, "2 frames written to " + out + " (" + std::to_string(size) + " bytes)\n");
  // The PNG's grey 40 out of 255 comes back as 10, on the 0 to 63 scale of an FLI palette. The
  // third picture is the ring record, which leads back to the first frame.
  expect_every_reader_sees(out, {{Bytes(W * H, 3), Bytes(768, 10)},
                                 {Bytes(W * H, 4), Bytes(768, 10)},
                                 {Bytes(W * H, 3), Bytes(768, 10)}});
  const ToolRun check = fixture::run_flitool({"check", out, "--time"});
  EXPECT_EQ(check.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the measured time after it open. Two frames of 5 ticks at 70 ticks a second last 10 /
  // 70 = 0.143 s, shown as 0.14; the third record is the ring.
  EXPECT_EQ(check.out.rfind(out + ": ok, 2 frames, 0.14 s a pass; 3 records, ", 0), 0u) << check.out;
}

TEST(FlitoolMake, SpeedIsGivenInTicksOrFramesASecond) {
  const std::string dir = fresh_dir("speeds");
  // The FLI header counts in ticks of 1/70 s, so a rate becomes 70 / fps, rounded to the nearest
  // tick: 12 gives 5.83 and so 6. At 1000 the quotient is 0.07, which would round to no delay at
  // all, hence the floor of one tick. With no option the speed is 5.
  const struct {
    std::vector<std::string> options;
    std::uint16_t speed;
  } cases[] = {
      {{}, 5},
      {{"--speed", "3"}, 3},
      {{"--speed=65535"}, 65535},
      {{"--fps", "70"}, 1},
      {{"--fps", "12"}, 6},  // 5.83
      {{"--fps", "28"}, 3},  // 2.5 rounds up
      {{"--fps", "3"}, 23},  // 23.3
      {{"--fps=1"}, 70},
      {{"--fps", "1000"}, 1},  // at least 1
  };
  for (const auto& c : cases) {
    // Every case writes over the same output, and the assertion on the status stops the test
    // before an older file could be read as a later case's result.
    std::vector<std::string> arguments{"make", dir + "/out.fli", one_picture_dir()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = fixture::run_flitool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The speed is the 16-bit field at byte 16 of the header. The file's bytes are a temporary
    // that lives until the whole expression ends, which is long enough for the pointer into them.
    EXPECT_EQ(fli::read_u16(fixture::read_file(dir + "/out.fli").data() + 16), c.speed)
        << (c.options.empty() ? "" : c.options[0]);
  }
}

// The variant by --variant, else by OUT's extension in any case; the speed
// in the variant's own unit whichever option gives it.
TEST(FlitoolMake, VariantAndSpeedInItsOwnUnit) {
  const std::string dir = fresh_dir("variants");
  // An FLC's speed is in milliseconds and an FLI's in ticks, so each option is converted when the
  // variant uses the other unit: 7 ticks are 7 * 1000 / 70 = 100 ms, and 100 ms are 7 ticks. The
  // default of 5 ticks is 71.4 ms, stored as 71. The last row shows that --variant wins over the
  // extension.
  const struct {
    std::string out;
    std::vector<std::string> options;
    std::uint16_t magic;
    std::uint32_t speed;
  } cases[] = {
      {"a.flc", {}, 0xAF12, 71},
      {"a.FLC", {"--speed-ms", "40"}, 0xAF12, 40},
      {"a.flc", {"--fps", "10"}, 0xAF12, 100},
      {"a.flc", {"--speed", "7"}, 0xAF12, 100},
      {"a.Fli", {}, 0xAF11, 5},
      {"a.fli", {"--speed-ms", "100"}, 0xAF11, 7},
      {"INTRO.DAT", {"--variant", "flc"}, 0xAF12, 71},
      {"a.flc", {"--variant", "fli"}, 0xAF11, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> arguments{"make", dir + "/" + c.out, one_picture_dir()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = fixture::run_flitool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes file = fixture::read_file(dir + "/" + c.out);
    EXPECT_EQ(fli::read_u16(file.data() + 4), c.magic);
    // The speed field starts at byte 16 in both variants but is 32 bits wide in an FLC and 16 in
    // an FLI, so the width must follow the magic number.
    EXPECT_EQ(c.magic == 0xAF12 ? fli::read_u32(file.data() + 16) : fli::read_u16(file.data() + 16), c.speed);
    // Several rows use the same name; removing the file makes sure the next one is read from its
    // own run.
    fs::remove(dir + "/" + c.out);
  }
}

// A replacement with another frame count is made, and says so in one line.
TEST(FlitoolMake, AReplacementOfAnotherFrameCountSaysSo) {
  const std::string dir = fresh_dir("like-count");
  const std::string original = dir + "/GAME.DAT";
  // The name ends in neither known extension, so the variant has to be given here; the replacement
  // below takes it from the original instead.
  ASSERT_EQ(fixture::run_flitool({"make", original, one_picture_dir(), "--variant", "flc"}).status, 0);
  write_indexed_png(dir + "/1.png", Bytes(W * H, 3), Bytes(768, 40));
  // The original is also the output, so what is needed from it must be read before it is replaced.
  const ToolRun run = fixture::run_flitool({"make", original, dir + "/1.png", "--like", original});
  EXPECT_EQ(run.status, 0);
  // A notice on the error stream, not a failure: the status is still 0 and the file has been
  // written.
  EXPECT_EQ(run.err, "flitool: " + original + ": 1 frames, " + original + " has 2\n");
  // The frame count is at byte 6 of the header and leaves out the ring record, so one picture
  // gives 1.
  EXPECT_EQ(fli::read_u16(fixture::read_file(original).data() + 6), 1);
  const ToolRun other =
      fixture::run_flitool({"make", dir + "/out.flc", dir + "/1.png", "--like", dir + "/1.png"});
  EXPECT_EQ(other.status, 255);  // a fault in the original's content
  EXPECT_EQ(other.err, "flitool: " + dir + "/1.png: not an FLI or FLC file\n");
  EXPECT_FALSE(fs::exists(dir + "/out.flc"));
}

TEST(FlitoolMake, WrongCommandLinesGiveOneLineAndStatusTwo) {
  const std::string in = one_picture_dir();
  // Options that exclude each other appear in both orders where the message must not depend on
  // which came first. The numeric rows sit just outside the limits, such as 0 and 65536 for ticks
  // or 0 and 1001 for frames a second, and add a fraction and a negative number.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"make"}, "make needs OUT and INPUT"},
      {{"make", "out.fli"}, "make needs OUT and INPUT"},
      {{"make", "INTRO.DAT", in},
       "INTRO.DAT: ends in neither .fli nor .flc; give --variant fli or flc, or --like ORIGINAL"},
      {{"make", "out.fli", in, "--like", "a.flc", "--variant", "flc"},
       "give --like or --variant, not both: the original's variant is used"},
      {{"make", "out.fli", in, "--variant", "flc", "--like", "a.flc"},
       "give --like or --variant, not both: the original's variant is used"},
      {{"make", "out.fli", in, "--variant", "fla"}, "--variant needs fli or flc, not 'fla'"},
      {{"make", "out.fli", in, "--palette", "some"}, "--palette needs shared or per-frame, not 'some'"},
      {{"make", "out.fli", in, "--speed-ms", "0"},
       "--speed-ms needs a whole number of milliseconds from 1 to 4294967295, not '0'"},
      {{"make", "out.fli", in, "--speed-ms", "10", "--fps", "3"},
       "give one of --fps, --speed and --speed-ms"},
      {{"make", "out.fli", in, "--speed", "10", "--speed-ms", "3"},
       "give one of --fps, --speed and --speed-ms"},
      {{"make", "out.fli", in, "--speed", "0"},
       "--speed needs a whole number of ticks from 1 to 65535, not '0'"},
      {{"make", "out.fli", in, "--speed", "65536"},
       "--speed needs a whole number of ticks from 1 to 65535, not '65536'"},
      {{"make", "out.fli", in, "--fps", "0"}, "--fps needs a whole number from 1 to 1000, not '0'"},
      {{"make", "out.fli", in, "--fps", "1001"}, "--fps needs a whole number from 1 to 1000, not '1001'"},
      {{"make", "out.fli", in, "--fps", "7.5"}, "--fps needs a whole number from 1 to 1000, not '7.5'"},
      {{"make", "out.fli", in, "--fps", "-2"}, "--fps needs a whole number from 1 to 1000, not '-2'"},
      {{"make", "out.fli", in, "--fps", "10", "--speed", "3"}, "give --fps or --speed, not both"},
      {{"make", "out.fli", in, "--speed", "3", "--fps", "10"}, "give --fps or --speed, not both"},
      {{"make", "out.fli", in, "--speed"}, "--speed needs a number"},
      {{"make", "out.fli", in, "--dither=yes"}, "unknown option '--dither=yes' for make"},
      {{"make", "out.fli", in, "--passes", "2"}, "unknown option '--passes' for make"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ToolRun run = fixture::run_flitool(c.arguments);
    EXPECT_EQ(run.status, 2);
    // The table holds only the middle of the message; the program's name before it and the hint
    // after it are the same for every wrong command line.
    EXPECT_EQ(run.err, "flitool: " + c.error + " (try flitool make --help)\n");
    EXPECT_EQ(run.out, "");
  }
  // The rows name a relative out.fli, which would land in the working directory, so one look after
  // the loop covers them all.
  EXPECT_FALSE(fs::exists("out.fli"));
}

TEST(FlitoolMake, ErrorsAreOneLineWithStatusOne) {
  const std::string out = fresh_dir("cli-errors") + "/out.fli";
  // The first input exists and only the second is missing, so a good picture before the fault must
  // not leave a partial output behind.
  const ToolRun run = fixture::run_flitool({"make", out, one_picture_dir() + "/a.png", "missing.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "flitool: missing.png: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(out));
}

// An output named .png is refused before anything is read: one line, status
// 1, the picture as it was.
TEST(FlitoolMake, AnOutputNamedPngIsRefusedAndThePictureKept) {
  const std::string pictures = fresh_dir("cli-refusal");
  write_indexed_png(pictures + "/a.png", Bytes(W * H, 1), Bytes(768, 40));
  write_indexed_png(pictures + "/b.png", Bytes(W * H, 2), Bytes(768, 40));
  const Bytes b_before = fixture::read_file(pictures + "/b.png");
  // The command line one gets by leaving out OUT: the first picture named falls into its place and
  // would be overwritten.
  const ToolRun run = fixture::run_flitool({"make", pictures + "/b.png", pictures + "/a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "flitool: " + pictures + "/b.png: names a PNG file; name the FLI file to make first\n");
  EXPECT_EQ(run.out, "");
  // The listing also shows that no temporary file stays beside the pictures.
  EXPECT_EQ(names_in(pictures), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_TRUE(fixture::read_file(pictures + "/b.png") == b_before);
}

TEST(FlitoolMake, HelpExplainsTheCommandWithAnExample) {
  ToolRun run = fixture::run_flitool({"make", "--help"});
  EXPECT_EQ(run.status, 0);
  // Only the beginning is compared in full, so the text after the usage lines can change as long
  // as the two examples looked for below stay in it.
  EXPECT_EQ(run.out.rfind("usage: flitool make OUT INPUT... [--like ORIGINAL] [--variant fli|flc]\n"
                          "         [--fps N | --speed TICKS | --speed-ms MS]\n"
                          "         [--palette shared|per-frame] [--dither]\n",
                          0),
            0u);
  EXPECT_NE(run.out.find("flitool make animation.fli frames/"), std::string::npos);
  EXPECT_NE(run.out.find("--like INTRO.FLC"), std::string::npos);
  run = fixture::run_flitool({"--help"});
  EXPECT_NE(run.out.find("make OUT INPUT..."), std::string::npos);
}

TEST(FlitoolMake, ProgressIsDrawnOnATerminalForEachPassAndWiped) {
  const std::string dir = fresh_dir("progress");
  // Two colour pictures and an indexed one. Only the first two need colours chosen, and each is
  // gone through twice, which makes the 4 palette steps; all three count as frames, which makes
  // the 3 steps after them.
  fixture::write_rgb_png(dir + "/1.png", fixture::gradient(false));
  fixture::write_rgb_png(dir + "/2.png", fixture::text_on_background(0));
  write_indexed_png(dir + "/3.png", Bytes(W * H, 0), Bytes(768, 0));
  int status = 0;
  const std::string seen =
      fixture::run_flitool_on_a_terminal({"make", fresh_dir("progress-out") + "/out.fli", dir}, status);
  // The status is in the form wait gives it, so the exit code means something only once the
  // process is known to have exited by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Colours of the two pictures in red, green and blue, counted and then
  // weighed in palettes of their own, then every frame.
  const std::string expected =
      "\r" + flitool::progress_line(1, 4, "palette") + "\r" + flitool::progress_line(2, 4, "palette") + "\r" +
      flitool::progress_line(3, 4, "palette") + "\r" + flitool::progress_line(4, 4, "palette") + "\r" +
      flitool::progress_line(1, 3) + " \r" + flitool::progress_line(2, 3) + " \r" +
      flitool::progress_line(3, 3) + " \r" +
      std::string(flitool::progress_line(4, 4, "palette").size(), ' ') + "\r";
  // A carriage return moves back without erasing, so the space after each frame count covers what
  // the longer palette line left behind. The last write blanks a full palette line, the longest
  // one drawn, and returns to the start, leaving the terminal line empty.
  EXPECT_EQ(seen, expected);
}

}  // namespace
