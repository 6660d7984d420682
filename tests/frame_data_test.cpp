// The frame data buffer: loading a record in pieces, the shared read position
// and the run operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "display/screen.h"
#include "platform/machine/video.h"
#include "player/fault.h"
#include "player/loader.h"
#include "test_support.h"

namespace {

using writer::Bytes;

// Read system calls this process has made so far.
long read_calls() {
  // Each line is a name with its colon and a number, so both can be read with >>. Reading this
  // file makes read calls of its own, which callers have to subtract. If the entry is not found
  // the result is -1.
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// Each test starts from a reset player in graphics mode, so that a fault's return to text mode can
// be seen.
class FrameDataTest : public testing::Test {
 protected:
  void SetUp() override {
    fixture::reset_system();
    fli::enter_graphics();
  }
  void TearDown() override { fixture::reset_system(); }

  // Loads `bytes` as the current record's data.
  void load(const Bytes& bytes) {
    // A test may load several records; the stream of the one before is closed first.
    if (fli::animation_file) std::fclose(fli::animation_file);
    fli::animation_file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    loaded_ = bytes;
    fli::load_frame_data(static_cast<std::uint16_t>(bytes.size()));
  }

  // Runs `action`, which must stop the program with `message` and status 255.
  template <typename Action>
  static void expect_fault(Action action, const std::string& message) {
    // The fault arrives as a ProgramExit exception, which lets the test look at the status and
    // message and go on. Both ways out end the capture, as GoogleTest allows only one capture of a
    // stream at a time.
    testing::internal::CaptureStderr();
    try {
      action();
      testing::internal::GetCapturedStderr();
      FAIL() << "no fault";
    } catch (const fli::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 255);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
    }
  }

  Bytes loaded_;
};

TEST_F(FrameDataTest, A50000ByteRecordIsReadInThreePiecesPlacedInOrder) {
  Bytes record;
  // i * 7 alone repeats every 256 bytes and would hide a piece placed a multiple of 256 off.
  // Adding i / 256 shifts each such block: byte 0 is 0, byte 256 is 1.
  for (std::size_t i = 0; i < 50000; ++i) record.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
  const std::string path = fixture::write_temp_file(record, "record.bin");

  // Unbuffered, so that each block read is one system call that we can count.
  auto open_unbuffered = [&] {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
  };
  fli::animation_file = open_unbuffered();
  long before = read_calls();
  const long baseline = read_calls() - before;  // what looking at the counter costs
  // A leftover position, to show that loading sets it back to 0.
  fli::data_pos = 123;
  before = read_calls();
  fli::load_frame_data(50000);
  EXPECT_EQ(read_calls() - before - baseline, 3);
  EXPECT_EQ(fli::data_pos, 0);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), fli::frame_data));

  std::fclose(fli::animation_file);
  fli::animation_file = open_unbuffered();
  fli::data_pos = 9;
  before = read_calls();
  // An empty record makes no read call, yet the position is still reset.
  fli::load_frame_data(0);
  EXPECT_EQ(read_calls() - before - baseline, 0);
  EXPECT_EQ(fli::data_pos, 0);
}

TEST_F(FrameDataTest, LengthAbove50000StopsBeforeReadingWithVideoRestored) {
  const Bytes data(50001, 1);
  fli::animation_file = fmemopen(const_cast<std::uint8_t*>(data.data()), data.size(), "rb");
  // The stream does hold 50001 bytes, so only the length limit can stop the load; the stream
  // position of 0 then shows that nothing was read first.
  expect_fault([] { fli::load_frame_data(50001); }, "\n Frame size of 50001 too big (max 50000).");
  EXPECT_EQ(std::ftell(fli::animation_file), 0);
  EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
}

TEST_F(FrameDataTest, TakesBytesAndLittleEndianWords) {
  // The low byte comes first, so 0x34, 0x12 is 0x1234. The fourth byte is left unread, which
  // leaves the position at 3.
  load({0x34, 0x12, 0xFF, 0x01});
  EXPECT_EQ(fli::take_word(), 0x1234);
  EXPECT_EQ(fli::take_byte(), 0xFF);
  EXPECT_EQ(fli::data_pos, 3);
}

TEST_F(FrameDataTest, RunsMoveBytesToTheScreenAndAdvance) {
  load({1, 2, 3, 9, 7});
  // The arguments are column, row and count. With 320 bytes to a row, column 10 of row 1 is offset
  // 330, and the two fills start at 640 and 960.
  fli::put_run(10, 1, 3);
  EXPECT_EQ(fli::data_pos, 3);
  // A fill takes one byte of data however long the run is, so the position moves by 1 while four
  // pixels are set.
  fli::fill_run(0, 2, 4);
  EXPECT_EQ(fli::data_pos, 4);
  fli::fill_run(0, 3, 0);  // the value byte is taken even for an empty run
  EXPECT_EQ(fli::data_pos, 5);
  const std::uint8_t* memory = platform::display_memory();
  EXPECT_EQ(std::vector<std::uint8_t>(memory + 330, memory + 333), (std::vector<std::uint8_t>{1, 2, 3}));
  // The fifth byte, still 0, shows that the run stops after four.
  EXPECT_EQ(std::vector<std::uint8_t>(memory + 640, memory + 645),
            (std::vector<std::uint8_t>{9, 9, 9, 9, 0}));
  EXPECT_EQ(memory[960], 0);
}

TEST_F(FrameDataTest, ReadsPastTheLoadedDataStopTheProgram) {
  struct Case {
    const char* name;
    void (*read)();
  };
  const Case cases[] = {
      {"take_byte", [] { fli::take_byte(); }},
      {"take_word", [] { fli::take_word(); }},
      {"put_run", [] { fli::put_run(0, 0, 2); }},
      {"fill_run", [] { fli::fill_run(0, 0, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault of the case before left text mode behind, so the set-up is repeated for each case.
    SetUp();
    load({0xAA});
    fli::take_byte();  // one byte loaded, now consumed
    fli::frame_number = 7;
    expect_fault(c.read, "\n CHUNK data overruns frame 7");
    EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
  }
}

TEST_F(FrameDataTest, OldBytesPastTheRecordAreNotRead) {
  // The longer record goes first so that the buffer has held more than the second one brings. The
  // limit must follow the current record's length, 1, and not what was loaded earlier.
  load(Bytes(100, 0x55));
  load({0x01});
  fli::take_byte();
  expect_fault([] { fli::take_byte(); }, "\n CHUNK data overruns frame 0");
}

TEST_F(FrameDataTest, FileEndingInsideTheRecordStopsTheProgram) {
  const Bytes short_data(10, 1);
  fli::animation_file = fmemopen(const_cast<std::uint8_t*>(short_data.data()), short_data.size(), "rb");
  fli::frame_number = 3;
  // One byte more than the stream holds is asked for, the smallest shortfall there can be.
  expect_fault([] { fli::load_frame_data(11); }, "\n Unexpected end of file in frame 3");
  EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
}

}  // namespace
