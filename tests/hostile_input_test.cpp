// Files built to make one pass as long as the format allows: the largest
// counts in every header and chunk. Each must end its pass, normally or with
// a one-line fault, having done exactly what its bytes say.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/loader.h"
#include "player/player.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::operator+;
using writer::operator+=;
using writer::chunk;
using writer::fli_file;
using writer::frame;
using writer::LcPacket;

using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::FLI_LC;

// `count` chunks of `type` with no payload, 6 bytes each.
Bytes empty_chunks(std::uint16_t type, unsigned count) {
  Bytes bytes;
  for (unsigned i = 0; i < count; ++i) bytes += chunk(type, {});
  return bytes;
}

// An LC chunk setting the byte at display offset 320 * row + column (column <= 255).
Bytes paint(std::uint16_t row, std::uint8_t column, std::uint8_t value) {
  return chunk(FLI_LC, writer::lc_payload(row, {{LcPacket{column, -1, {value}}}}));
}

TEST(HostileInput, LargestCountsEndTheirPassDoingWhatTheBytesSay) {
  struct Case {
    const char* name;
    Bytes file;
    int status;
    std::string message;
    std::uint64_t chunks_decoded;
    std::uint64_t records_decoded;
    // Extra checks on the machine afterwards; `changes` holds, for each
    // console poll, whether display memory or the DAC changed since the last.
    std::function<void(const std::vector<bool>& changes)> check;
  };
  const Case cases[] = {
      // 14 + 8330 * 6 = 49994 bytes: the record is as full of black chunks as it can be.
      {"black chunks with a 65535 x 65535 header",
       fli_file({.width = 65535, .height = 65535},
                {frame({paint(204, 255, 7), empty_chunks(FLI_BLACK, 8330)}, {.chunks = 8331})}),
       0, "", 8331, 1,
       [](const std::vector<bool>&) {
         const std::uint8_t* memory = platform::display_memory();
         // Every row offset is a multiple of 64, so 65535-byte rows clear the whole window.
         EXPECT_EQ(std::count(memory, memory + platform::DISPLAY_MEMORY_BYTES, 0),
                   static_cast<long>(platform::DISPLAY_MEMORY_BYTES));
       }},
      // Rows of no bytes: the chunks read nothing and leave the machine untouched.
      {"copy chunks with a 0 x 65535 header",
       fli_file({.frames = 1, .width = 0, .height = 65535},
                {frame({paint(0, 5, 9)}), frame({empty_chunks(FLI_COPY, 8331)}, {.chunks = 8331})}),
       0, "", 8332, 2,
       [](const std::vector<bool>& changes) {
         EXPECT_EQ(platform::display_memory()[5], 9);
         ASSERT_GE(changes.size(), 3u);
         EXPECT_FALSE(changes[2]) << "the copy chunks touched the machine";
       }},
      {"65535 chunks claimed, 8333 present",
       fli_file({}, {frame({empty_chunks(FLI_BLACK, 8333)}, {.chunks = 65535})}),
       255,
       "\n CHUNK data overruns frame 0",
       8333,
       0,
       {}},
      // frames 65534: 65535 records, the last one loading palette entry 0.
      {"65535 records",
       [] {
         std::vector<Bytes> records(65534, frame({}));
         records.push_back(frame({chunk(FLI_COLOR, writer::color_payload({{0, {1, 2, 3}}}))}));
         return fli_file({.frames = 65534}, records);
       }(),
       0, "", 1, 65535,
       [](const std::vector<bool>&) {
         EXPECT_EQ(platform::dac()[0], 1);
         EXPECT_EQ(platform::dac()[2], 3);
       }},
      {"LC band of 49990 lines with no packets",
       fli_file({}, {frame({chunk(FLI_LC, writer::u16(0) + writer::u16(49990) + Bytes(49990, 0))})}),
       0,
       "",
       1,
       1,
       {}},
      {"byte-run picture of 65535 rows runs out of data",
       fli_file({.height = 65535}, {frame({chunk(FLI_BRUN, Bytes(49994, 0))})}),
       255,
       "\n CHUNK data overruns frame 0",
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> changes;
    auto note_changes = [&changes] { changes.push_back(platform::take_picture_changed()); };
    const auto result = fixture::run_player_on(c.file, {}, fixture::poll_observer(note_changes));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error_output, c.message);
    EXPECT_EQ(fli::playback_counts.chunks_decoded, c.chunks_decoded);
    EXPECT_EQ(fli::playback_counts.records_decoded, c.records_decoded);
    if (c.check) c.check(changes);
  }
  fixture::reset_system();
}

}  // namespace
