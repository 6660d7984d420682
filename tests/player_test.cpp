// The entry point and the playback loop, run in process on the memory-only
// host, and the real program for the faults it meets before graphics mode.
#include "player/player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/loader.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::operator+;
using writer::chunk;
using writer::fli_file;
using writer::frame;
using writer::LcPacket;

using fli::FLI_COLOR;
using fli::FLI_LC;

// An LC chunk that sets pixel `x` of row 0 to `value`.
Bytes paint_pixel(std::uint16_t x, std::uint8_t value) {
  return chunk(FLI_LC, writer::lc_payload(0, {{LcPacket{static_cast<std::uint8_t>(x), -1, {value}}}}));
}

// What the console polls saw: the file position and the video mode at each.
struct PollLog {
  std::vector<long> positions;
  std::vector<std::uint8_t> modes;

  void operator()() {
    positions.push_back(fli::animation_file ? std::ftell(fli::animation_file) : -1);
    modes.push_back(platform::get_video_mode());
  }
};

// Plays `file` with a key at poll `key_poll` only (0: never), logging every poll.
fixture::RunResult play_logged(const Bytes& file, PollLog& log, std::uint64_t key_poll) {
  return fixture::run_player_on(file, {.key_after_passes = 0, .key_at_poll = key_poll},
                                fixture::poll_observer(log));
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override { fixture::reset_system(); }
  void TearDown() override { fixture::reset_system(); }
};

// Faults found before the display is touched.
TEST_F(PlayerTest, StartUpFaultsLeaveTheDisplayAlone) {
  const std::string af12 = fixture::write_temp_file(fli_file({.magic = 0xAF12}, {frame({})}), "af12.fli");
  const std::string good = fixture::write_temp_file(fli_file({}, {frame({})}), "good.fli");
  struct Case {
    std::vector<std::string> arguments;
    platform::HostChoice hosts;
    std::string message;
  };
  const Case cases[] = {
      {{}, platform::HostChoice::MemoryOnly, "\n usage: fliplayer filename"},
      {{good, good}, platform::HostChoice::MemoryOnly, "\n usage: fliplayer filename"},
      {{"/nonexistent/x.fli"},
       platform::HostChoice::MemoryOnly,
       "\n Unable to open input file /nonexistent/x.fli"},
      {{af12}, platform::HostChoice::MemoryOnly, "\n FLI Magic number of af12 not known"},
      {{good}, platform::HostChoice::None, "\n Unable to setup screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = fixture::run_entry_point(c.arguments, c.hosts);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.error_output, c.message);
    EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
    EXPECT_EQ(fixture::dac_copy(), std::vector<std::uint8_t>(platform::DAC_BYTES, 0));  // never set up
  }
}

// A file that ends inside its 128-byte file header stops before graphics mode,
// as a wrong magic does; the magic is judged first, so that a file of another
// kind is named as such however short it is.
TEST_F(PlayerTest, AFileEndingInsideItsHeaderStopsBeforeTheDisplayIsTouched) {
  const Bytes fli = fli_file({}, {frame({})});
  const Bytes flc = fli_file({.magic = 0xAF12}, {frame({})});
  const auto first = [](const Bytes& file, std::size_t length_bytes) {
    return Bytes(file.begin(), file.begin() + static_cast<long>(length_bytes));
  };
  struct Case {
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {first(fli, 20), "\n Unexpected end of file in file header"},
      {first(fli, 127), "\n Unexpected end of file in file header"},
      {first(fli, 5), "\n FLI Magic number of 11 not known"},
      {first(flc, 20), "\n FLI Magic number of af12 not known"},
      {{}, "\n FLI Magic number of 0 not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.size());
    PollLog log;
    const auto result = fixture::run_player_on(c.file, {}, fixture::poll_observer(log));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.error_output, c.message);
    EXPECT_TRUE(log.modes.empty());  // graphics mode was never set: no host, no poll
    EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
    EXPECT_EQ(fixture::dac_copy(), std::vector<std::uint8_t>(platform::DAC_BYTES, 0));
  }
}

// Faults found while playing: the video mode is restored and the message written.
TEST_F(PlayerTest, PlaybackFaultsRestoreTheVideoModeAndStop) {
  const Bytes padding(12, 0);
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {"frame magic", fli_file({.frames = 1}, {frame({}), frame({}, {.magic = 0xF1FB})}),
       "\n Frame Magic number of f1fb not known"},
      {"chunk type 14", fli_file({}, {frame({chunk(0x000E, {})})}), "\n CHUNK type of e unknown"},
      {"chunk type 0x80", fli_file({}, {frame({chunk(0x0080, {})})}), "\n CHUNK type of ff80 unknown"},
      {"size 50017", fli_file({}, {frame({}, {.size = 50017}) + Bytes(50001, 0)}),
       "\n Frame size of 50001 too big (max 50000)."},
      {"size 10", fli_file({}, {frame({}, {.size = 10})}), "\n Frame size of 65530 too big (max 50000)."},
      {"chunk header past the record", fli_file({}, {frame({Bytes{6, 0, 0}}, {.chunks = 1})}),
       "\n CHUNK data overruns frame 0"},
      {"payload past the record", fli_file({.frames = 1}, {frame({}), frame({chunk(FLI_LC, {0, 0, 1})})}),
       "\n CHUNK data overruns frame 1"},
      {"second chunk past the record", fli_file({}, {frame({paint_pixel(0, 1)}, {.chunks = 2})}),
       "\n CHUNK data overruns frame 0"},
      {"file ends inside a frame header", fli_file({.frames = 2}, {frame({}), Bytes(8, 0)}),
       "\n Unexpected end of file in frame 1"},
      {"file ends inside a record", fli_file({}, {frame({}, {.size = 40})}),
       "\n Unexpected end of file in frame 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollLog log;
    const auto result = play_logged(c.file, log, 0);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.error_output, c.message);
    ASSERT_FALSE(log.modes.empty());
    EXPECT_EQ(log.modes.front(), platform::GRAPHICS_MODE);
    EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
  }
}

TEST_F(PlayerTest, PassesPlayEveryRecordThenRestartAtTheSecond) {
  struct Case {
    std::uint16_t frames;
    unsigned records_in_file;
    std::vector<long> positions;  // file position at each poll
    std::uint64_t records_decoded;
  };
  // Records of 16 bytes start at 128, 144, 160; the file ends after the last.
  const Case cases[] = {
      {2, 3, {128, 144, 160, 176, 144, 160, 176, 144, 160, 176}, 7},
      {0, 1, {128, 144, 144, 144, 144}, 1},
      {65535, 1, {128, 128, 128, 128}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    PollLog log;
    const auto result =
        play_logged(fli_file({.frames = c.frames}, std::vector<Bytes>(c.records_in_file, frame({}))), log,
                    c.positions.size());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error_output, "");
    EXPECT_EQ(log.positions, c.positions);
    EXPECT_EQ(fli::playback_counts.records_decoded, c.records_decoded);
    EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
  }
  EXPECT_EQ(fli::record_count, 0);
}

TEST_F(PlayerTest, RestartPositionIsTheSecondRecord) {
  PollLog log;
  const auto file = fli_file({.frames = 2}, {frame({paint_pixel(0, 1)}), frame({}), frame({})});
  play_logged(file, log, 6);
  EXPECT_EQ(fli::restart_pos, 128u + 16 + 6 + 4 + 1 + 3);
  EXPECT_FALSE(fli::first_pass);
}

TEST_F(PlayerTest, KeysAlreadyWaitingEndPlaybackBeforeAnyRecordAndAreDiscarded) {
  // Three keys are waiting when the first poll looks: a key with a character
  // and an extended key (0, then its scan code).
  PollLog log;
  auto keys_then_log = [&log] {
    if (log.positions.empty()) {
      for (std::uint8_t key : {std::uint8_t{'a'}, std::uint8_t{0}, std::uint8_t{0x3B}})
        platform::queue_key(key);
    }
    log();
  };
  const auto result = fixture::run_player_on(fli_file({}, {frame({paint_pixel(0, 1)})}),
                                             {.key_after_passes = 0}, fixture::poll_observer(keys_then_log));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  EXPECT_EQ(log.modes, (std::vector<std::uint8_t>{platform::GRAPHICS_MODE, platform::GRAPHICS_MODE}));
  EXPECT_EQ(log.positions.front(), 128);
  EXPECT_EQ(fli::playback_counts.records_decoded, 0u);
  EXPECT_EQ(platform::display_memory()[0], 0);
  EXPECT_FALSE(platform::key_waiting());
  EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
}

TEST_F(PlayerTest, KeyDuringAPassLeavesTheLastDecodedPicture) {
  PollLog log;
  const auto file = fli_file({.frames = 3}, {frame({paint_pixel(0, 1)}), frame({paint_pixel(0, 2)}),
                                             frame({paint_pixel(0, 3)}), frame({paint_pixel(0, 4)})});
  const auto result = play_logged(file, log, 3);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(fli::playback_counts.records_decoded, 2u);
  EXPECT_EQ(log.positions.size(), 4u);  // the poll that saw the key, then the end of the pass
  EXPECT_EQ(platform::display_memory()[0], 2);
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(PlayerTest, FrameSizeLimitsAndOnlyTheLow16BitsOfSizeCount) {
  // 50016 is the largest record: 50000 bytes of data, here filler after no chunks.
  auto result = fixture::run_player_on(fli_file({}, {frame({}, {.size = 50016}) + Bytes(50000, 0xEE)}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  EXPECT_EQ(fli::data_length, 50000);

  // 0x10064 loads 84 bytes; the next record follows right after them.
  const Bytes first = frame({paint_pixel(0, 5)}, {.size = 0x10064});
  const Bytes filler(100 - first.size(), 0);
  result = fixture::run_player_on(fli_file({.frames = 1}, {first + filler, frame({paint_pixel(1, 6)})}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  EXPECT_EQ(fli::playback_counts.records_decoded, 2u);
  EXPECT_EQ(platform::display_memory()[0], 5);
  EXPECT_EQ(platform::display_memory()[1], 6);
}

TEST_F(PlayerTest, OnlyTheLowByteOfAChunkTypeSelectsTheDecoder) {
  const auto result = fixture::run_player_on(
      fli_file({}, {frame({chunk(0x010C, writer::lc_payload(0, {{LcPacket{3, -1, {9}}}}))})}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(platform::display_memory()[3], 9);
}

// Stored files pad chunks to an even length, counted in the chunk's size.
TEST_F(PlayerTest, APadByteAfterAChunkIsSteppedOverWhenTheSizeCountsIt) {
  const Bytes palette = writer::color_payload({{0, {10, 20, 30}}});  // 7 bytes: chunk of 13
  auto result = fixture::run_player_on(
      fli_file({}, {frame({chunk(FLI_COLOR, palette, /*pad=*/true), paint_pixel(0, 4)})}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  EXPECT_EQ(fixture::dac_copy()[0], 10);
  EXPECT_EQ(platform::display_memory()[0], 4);

  // Any other size is ignored: the next chunk header follows the payload.
  for (std::uint32_t size : {0u, 13u, 15u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    result = fixture::run_player_on(
        fli_file({}, {frame({writer::chunk_with_size(size, FLI_COLOR, palette), paint_pixel(0, 4)})}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error_output, "");
    EXPECT_EQ(platform::display_memory()[0], 4);
  }
}

TEST_F(PlayerTest, FileEndingWhereAFrameHeaderShouldBeginEndsThePass) {
  // The header promises five frames; the file holds two records.
  PollLog log;
  auto result = play_logged(fli_file({.frames = 5}, {frame({paint_pixel(0, 1)}), frame({})}), log, 6);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  const long second = 128 + 16 + 14, end = second + 16;
  EXPECT_EQ(log.positions, (std::vector<long>{128, second, end, end, second, end, end}));

  // A file that ends right after its header has nothing to restart from.
  result = play_logged(fli_file({.frames = 3}, {}), log = {}, 4);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error_output, "");
  EXPECT_EQ(log.positions, (std::vector<long>{128, 128, 128, 128}));
}

// The file is opened for reading only, so files nobody may write still play.
TEST_F(PlayerTest, ReadOnlyFilesPlay) {
  const std::string path = fixture::write_temp_file(fli_file({}, {frame({})}), "read-only.fli");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(path.substr(0, path.rfind('/')).c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root may write any file; give that up so the file really is read-only here.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (std::FILE* probe = std::fopen(path.c_str(), "r+b")) {
      std::fclose(probe);
      _exit(4);  // the file is writable after all: the test would prove nothing
    }
    const auto result = fixture::run_player_on_file(path);
    _exit(result.status == 0 && result.error_output.empty() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The real program, as a user meets its faults: exact bytes and exit status.
TEST(PlayerProgram, ReportsStartUpFaultsOnStandardError) {
  const std::string af12 = fixture::write_temp_file(fli_file({.magic = 0xAF12}, {frame({})}), "p-af12.fli");
  const std::string good = fixture::write_temp_file(fli_file({}, {frame({})}), "p-good.fli");
  const Bytes whole = fli_file({}, {frame({})});
  const std::string short_header =
      fixture::write_temp_file(Bytes(whole.begin(), whole.begin() + 20), "p-20.fli");
  const std::string program = FLIPLAYER_PATH;
  struct Case {
    std::vector<std::string> command;
    std::string message;
  };
  std::vector<Case> cases = {
      {{program}, "\n usage: " + program + " filename"},
      {{program, good, good}, "\n usage: " + program + " filename"},
      {{program, "/nonexistent/x.fli"}, "\n Unable to open input file /nonexistent/x.fli"},
      {{program, af12}, "\n FLI Magic number of af12 not known"},
      {{program, short_header}, "\n Unexpected end of file in file header"},
      // No window system, and standard output is not a terminal.
      {{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", program, good}, "\n Unable to setup screen"},
  };
  // The real FLC files, which flitool reads, the player refuses as it always did.
  if (fixture::testdata_missing().empty()) {
    cases.push_back(
        {{program, fixture::testdata_path("flc/2422.flc")}, "\n FLI Magic number of af12 not known"});
    cases.push_back(
        {{program, fixture::testdata_path("flc/hopper.fli")}, "\n FLI Magic number of af12 not known"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    const fixture::ProgramRun run = fixture::run_program(c.command);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
