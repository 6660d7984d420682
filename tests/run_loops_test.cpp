// The byte-run and line-compressed loops that decode rows at once, with the
// library's moves and (where the processor has them) with wide moves, against
// the loops that check every run on their own: the same pixels, the same read
// position, the same count of painted bytes and the same faults, run for run.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "decode/decoders.h"
#include "decode/run_choice.h"
#include "display/screen.h"
#include "platform/machine/video.h"
#include "player/fault.h"
#include "player/loader.h"
#include "player/player.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::operator+=;
using writer::operator+;

using fli::FLI_BRUN;
using fli::FLI_LC;

class RunLoopsTest : public testing::Test {
 protected:
  void TearDown() override {
    fli::use_run_loops(fli::RunLoops::Wide);
    fixture::reset_system();
  }
};

// The loops compared with the checked ones here.
std::vector<fli::RunLoops> loops_under_test() {
  std::vector<fli::RunLoops> loops{fli::RunLoops::Library};
  if (fli::wide_runs_supported()) loops.push_back(fli::RunLoops::Wide);
  return loops;
}

const char* name_of(fli::RunLoops loops) {
  switch (loops) {
    case fli::RunLoops::Checked:
      return "checked";
    case fli::RunLoops::Library:
      return "library";
    case fli::RunLoops::Wide:
      return "wide";
  }
  return "?";
}

// What a decoder left behind.
struct Outcome {
  Bytes memory;
  std::uint16_t data_pos;
  std::uint64_t bytes_written;
  bool picture_changed;
  bool faulted;
};

// Decodes `payload` as one chunk of `type` over a screen full of a pattern,
// with the chosen loops.
Outcome decode_once(fli::RunLoops loops, std::uint16_t type, std::uint16_t height, const Bytes& payload) {
  fixture::reset_system();
  fli::use_run_loops(loops);
  EXPECT_EQ(fli::run_loops_in_use(), loops);
  fli::enter_graphics();
  fli::file_header.width = 320;
  fli::file_header.height = height;
  // Every byte of the window differs from its neighbours, so that a byte
  // written by mistake shows.
  Bytes pattern(platform::DISPLAY_MEMORY_BYTES);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  platform::copy_to_display(0, pattern.data(), 0xFFFF);
  platform::fill_display(0xFFFF, pattern.back(), 1);
  platform::take_picture_changed();
  const std::uint64_t written_before = platform::display_bytes_written();

  std::copy(payload.begin(), payload.end(), fli::frame_data);
  fli::data_length = static_cast<std::uint16_t>(payload.size());
  fli::data_pos = 0;
  bool faulted = false;
  testing::internal::CaptureStderr();
  try {
    if (type == FLI_BRUN) {
      fli::decode_brun();
    } else {
      fli::decode_lc();
    }
  } catch (const fli::ProgramExit&) {
    faulted = true;
  }
  testing::internal::GetCapturedStderr();
  const std::uint8_t* memory = platform::display_memory();
  return {Bytes(memory, memory + platform::DISPLAY_MEMORY_BYTES), fli::data_pos,
          platform::display_bytes_written() - written_before, platform::take_picture_changed(), faulted};
}

void expect_same_outcome(std::uint16_t type, std::uint16_t height, const Bytes& payload) {
  const Outcome checked = decode_once(fli::RunLoops::Checked, type, height, payload);
  for (const fli::RunLoops loops : loops_under_test()) {
    SCOPED_TRACE(name_of(loops));
    const Outcome outcome = decode_once(loops, type, height, payload);
    EXPECT_EQ(outcome.faulted, checked.faulted);
    EXPECT_EQ(outcome.data_pos, checked.data_pos);
    EXPECT_EQ(outcome.bytes_written, checked.bytes_written);
    EXPECT_EQ(outcome.picture_changed, checked.picture_changed);
    EXPECT_TRUE(outcome.memory == checked.memory) << "display memory differs";
  }
}

// Random packets, long runs and short ones, up to the extremes of each field.
Bytes random_packets(std::mt19937& random, bool line_compressed, int packets) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> short_size(-8, 8);
  std::uniform_int_distribution<int> any_size(-128, 127);
  std::uniform_int_distribution<int> coin(0, 3);
  Bytes bytes{static_cast<std::uint8_t>(packets)};
  for (int p = 0; p < packets; ++p) {
    if (line_compressed)
      bytes.push_back(static_cast<std::uint8_t>(coin(random) == 0 ? byte(random) : coin(random)));
    const int size = coin(random) == 0 ? any_size(random) : short_size(random);
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(size)));
    const bool literal = line_compressed ? size > 0 : size < 0;
    const int data = literal ? std::abs(size) : 1;
    for (int i = 0; i < data; ++i) bytes.push_back(static_cast<std::uint8_t>(byte(random)));
  }
  return bytes;
}

TEST_F(RunLoopsTest, ByteRunRowsMatchTheLibraryLoopsUpToEveryBound) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> packet_count(0, 40);
  // Heights past 205 spill rows past the end of the window; 65535 runs out of data.
  for (const int height : {1, 200, 203, 204, 205, 260, 65535}) {
    for (int trial = 0; trial < 12; ++trial) {
      Bytes payload;
      const int rows = std::min<int>(height, 260);
      for (int y = 0; y < rows && payload.size() < 40000; ++y) {
        // Now and then a row of many long packets, which spills far.
        const int packets = trial % 4 == 3 && y % 7 == 0 ? 255 : packet_count(random);
        payload += random_packets(random, false, packets);
      }
      // Cut short at a random place in half the trials: the data then ends
      // inside a packet, or where a count byte should be.
      if (trial % 2 == 1)
        payload.resize(std::uniform_int_distribution<std::size_t>(0, payload.size())(random));
      SCOPED_TRACE("height " + std::to_string(height) + ", trial " + std::to_string(trial));
      expect_same_outcome(FLI_BRUN, static_cast<std::uint16_t>(height), payload);
    }
  }
}

TEST_F(RunLoopsTest, LineCompressedBandsMatchTheLibraryLoopsUpToEveryBound) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> packet_count(0, 30);
  // Bands at the top, at the end of the window (line 204 starts 256 bytes
  // before it), and wrapping past line 65535 to line 0.
  for (const int first_line : {0, 150, 203, 204, 65530}) {
    for (int trial = 0; trial < 12; ++trial) {
      const int lines = std::uniform_int_distribution<int>(0, 60)(random);
      Bytes payload = writer::u16(static_cast<std::uint16_t>(first_line)) +
                      writer::u16(static_cast<std::uint16_t>(lines));
      for (int y = 0; y < lines; ++y) {
        const int packets = trial % 4 == 3 && y % 5 == 0 ? 255 : packet_count(random);
        payload += random_packets(random, true, packets);
      }
      if (trial % 2 == 1)
        payload.resize(std::uniform_int_distribution<std::size_t>(0, payload.size())(random));
      if (payload.size() > fli::MAX_FRAME_DATA) payload.resize(fli::MAX_FRAME_DATA);
      SCOPED_TRACE("first line " + std::to_string(first_line) + ", trial " + std::to_string(trial));
      expect_same_outcome(FLI_LC, 200, payload);
    }
  }
}

// The last packets the row-at-once loops may take, and the first they must
// leave to the checked ones: a longest packet ending at or past the end of
// the record's data, and a longest run ending at or past the end of the window.
TEST_F(RunLoopsTest, PacketsAtTheLastBoundsMatch) {
  const Bytes literal_128 = Bytes{0x80} + writer::repeat(128, 0x5A);
  const Bytes lc_literal_127 = Bytes{0, 127} + writer::repeat(127, 0x5A);
  for (std::size_t cut = 0; cut <= 3; ++cut) {
    SCOPED_TRACE("data cut by " + std::to_string(cut));
    // One row: a repeat, then 128 literal bytes that end with the data.
    Bytes brun = Bytes{2, 5, 0x11} + literal_128;
    brun.resize(brun.size() - cut);
    expect_same_outcome(FLI_BRUN, 1, brun);
    // One line: an empty repeat, then 127 literal bytes that end with the data.
    Bytes lc = writer::u16(0) + writer::u16(1) + Bytes{2, 0, 0, 0x11} + lc_literal_127;
    lc.resize(lc.size() - cut);
    expect_same_outcome(FLI_LC, 1, lc);
  }
  for (std::uint8_t step = 0; step <= 8; ++step) {
    SCOPED_TRACE("last run moved by " + std::to_string(step));
    // Row 204 starts 256 bytes before the end of the window; two repeats move
    // the literal run to 127 + step bytes past that.
    // Unread bytes after each chunk keep the data bound out of the way.
    Bytes brun =
        writer::repeat(204, 0) + Bytes{3, 127, 0x11, step, 0x22} + literal_128 + writer::repeat(200, 0);
    expect_same_outcome(FLI_BRUN, 205, brun);
    // Line 203 starts 576 bytes before the end; a skip of 189 + step and one
    // of 255 start the longest repeat (128) 132 - step bytes before it.
    Bytes lc = writer::u16(203) + writer::u16(1) +
               Bytes{2, static_cast<std::uint8_t>(189 + step), 0, 0x11, 255, 0x80, 0x22} +
               writer::repeat(200, 0);
    expect_same_outcome(FLI_LC, 200, lc);
  }
}

// Rows whose longest possible packets would end exactly at a bound, or just
// past it: the row-at-once loops take such a row whole only in the first case.
TEST_F(RunLoopsTest, RowsOfLongestPacketsAtTheBoundsMatch) {
  const Bytes literal_128 = Bytes{0x80} + writer::repeat(128, 0x5A);
  const Bytes lc_literal_127 = Bytes{0, 127} + writer::repeat(127, 0x5A);
  const Bytes unread = writer::repeat(400, 0);
  for (std::size_t cut = 0; cut <= 2; ++cut) {
    SCOPED_TRACE("data cut by " + std::to_string(cut));
    Bytes brun = Bytes{3} + literal_128 + literal_128 + literal_128;
    brun.resize(brun.size() - cut);
    expect_same_outcome(FLI_BRUN, 1, brun);
    Bytes lc = writer::u16(0) + writer::u16(1) + Bytes{3} + lc_literal_127 + lc_literal_127 + lc_literal_127;
    lc.resize(lc.size() - cut);
    expect_same_outcome(FLI_LC, 1, lc);
  }
  // Row 204 starts 256 bytes before the end of the window; row 819 (rows wrap
  // with the window) 64 bytes before it.
  expect_same_outcome(FLI_BRUN, 205, writer::repeat(204, 0) + Bytes{2} + literal_128 + literal_128 + unread);
  expect_same_outcome(FLI_BRUN, 820, writer::repeat(819, 0) + Bytes{1} + literal_128 + unread);
  // Skips of 255 and repeats of 128: 64 of them from line 333 end exactly at
  // the end of the window, 63 from line 539 one byte past it. The data runs on
  // for as long as 64 of the longest packets could.
  for (const auto& [line, packets] : {std::pair<std::uint16_t, std::uint8_t>{333, 64}, {539, 63}}) {
    SCOPED_TRACE("line " + std::to_string(line));
    Bytes lc = writer::u16(line) + writer::u16(1) + Bytes{packets};
    for (int p = 0; p < packets; ++p) lc += Bytes{255, 0x80, static_cast<std::uint8_t>(p)};
    expect_same_outcome(FLI_LC, 200, lc + writer::repeat(64 * 129, 0));
  }
}

// A whole pass of a file, recorded chunk by chunk: where each chunk ended and
// how many bytes had been painted, a digest of the picture and palette at the
// start of each record, and how the run ended.
struct Playback {
  std::vector<std::uint64_t> trace;
  int status = 0;
  std::string error_output;
};

std::uint64_t digest(const std::uint8_t* bytes, std::size_t count, std::uint64_t hash) {
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3;
  return hash;
}

Playback play(fli::RunLoops loops, const std::string& path) {
  Playback playback;
  fli::use_run_loops(loops);
  const fli::PlaybackObserver observer{
      .context = &playback,
      .record_started =
          [](void* context, std::uint32_t, std::uint32_t, const fli::FrameHeader&) {
            std::uint64_t hash =
                digest(platform::display_memory(), platform::DISPLAY_MEMORY_BYTES, 0xCBF29CE484222325);
            static_cast<Playback*>(context)->trace.push_back(
                digest(platform::dac(), platform::DAC_BYTES, hash));
          },
      .chunk_decoded =
          [](void* context, const fli::ChunkHeader&, std::uint16_t, std::uint16_t end_pos) {
            auto& trace = static_cast<Playback*>(context)->trace;
            trace.push_back(end_pos);
            trace.push_back(platform::display_bytes_written());
          },
  };
  const fixture::RunResult result = fixture::run_player_on_file(path, {}, observer);
  playback.status = result.status;
  playback.error_output = result.error_output;
  return playback;
}

TEST_F(RunLoopsTest, WholeFilesPlayTheSameRealAndMalformed) {
  std::vector<std::string> paths{DEMO_PATH};
  // The real files join when they are there; the demo and the regression
  // files are the project's own.
  if (fixture::testdata_missing().empty()) {
    paths.push_back(fixture::testdata_path("real/a.fli"));
    for (const char* folder : {"fuzz", "flc"}) {
      for (const auto& entry : std::filesystem::directory_iterator(fixture::testdata_path(folder))) {
        paths.push_back(entry.path().string());
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    paths.push_back(entry.path().string());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Playback checked = play(fli::RunLoops::Checked, path);
    for (const fli::RunLoops loops : loops_under_test()) {
      SCOPED_TRACE(name_of(loops));
      const Playback playback = play(loops, path);
      EXPECT_EQ(playback.status, checked.status);
      EXPECT_EQ(playback.error_output, checked.error_output);
      EXPECT_EQ(playback.trace.size(), checked.trace.size());
      EXPECT_TRUE(playback.trace == checked.trace) << "a chunk ended differently";
    }
  }
}

}  // namespace
