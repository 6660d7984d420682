// The inspect job: every record and chunk as the player's loop met them.
#include "export/inspect.h"

#include <gtest/gtest.h>

#include "all_types.h"
#include "fli/records.h"
#include "test_support.h"

namespace {

using fixture::all_types_file;
using fixture::AllTypes;
using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::FLI_LC;

TEST(Inspect, ReportsEveryRecordAndChunkWhereTheLoopFoundThem) {
  const AllTypes t = all_types_file();
  const std::string path = fixture::write_temp_file(t.file, "all-types.fli");
  const exporter::InspectResult result = exporter::inspect_file(path);
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(result.header_read);
  EXPECT_EQ(result.header.magic, 0xAF11);
  EXPECT_EQ(result.header.frames, 4);
  EXPECT_EQ(result.header.record_count, 5);
  EXPECT_EQ(result.header.width, 320);
  EXPECT_EQ(result.header.height, 100);
  EXPECT_EQ(result.header.speed, 5);
  EXPECT_EQ(result.header.size, t.file.size());

  ASSERT_EQ(result.records.size(), 5u);
  std::uint32_t record_offset = 128;
  for (std::size_t r = 0; r < result.records.size(); ++r) {
    SCOPED_TRACE(r);
    const pictures::RecordFacts& record = result.records[r];
    EXPECT_EQ(record.number, r);
    EXPECT_EQ(record.file_offset, record_offset);
    EXPECT_EQ(record.size, t.records[r].size());
    EXPECT_EQ(record.magic, 0xF1FA);
    EXPECT_TRUE(record.decoded);
    EXPECT_EQ(record.chunk_count, record.chunks.size());
    // Chunks follow one another: each starts where the loop left the one before.
    std::uint32_t chunk_offset = record_offset + 16;
    for (const pictures::ChunkFacts& c : record.chunks) {
      EXPECT_EQ(c.file_offset, chunk_offset);
      EXPECT_TRUE(c.decoded);
      chunk_offset += c.length_bytes;
    }
    EXPECT_EQ(chunk_offset, record_offset + record.size);
    record_offset += record.size;
  }
  auto types = [&](std::size_t r) {
    std::vector<std::uint16_t> list;
    for (const auto& c : result.records[r].chunks) list.push_back(c.type);
    return list;
  };
  EXPECT_EQ(types(0), (std::vector<std::uint16_t>{FLI_COLOR, FLI_BRUN}));
  EXPECT_EQ(types(1), (std::vector<std::uint16_t>{0x010C}));
  EXPECT_EQ(types(2), (std::vector<std::uint16_t>{FLI_BLACK}));
  EXPECT_EQ(types(3), (std::vector<std::uint16_t>{FLI_COPY}));
  // The padded colour chunk: 6 + 2 + (2 + 6) + (2 + 3) = 21 bytes and a pad byte.
  EXPECT_EQ(result.records[0].chunks[0].size, 22u);
  EXPECT_EQ(result.records[0].chunks[0].length_bytes, 22u);
  // The black chunk's size field says 100; the loop moved over its header only.
  EXPECT_EQ(result.records[2].chunks[0].size, 100u);
  EXPECT_EQ(result.records[2].chunks[0].length_bytes, 6u);
  EXPECT_EQ(result.records[3].chunks[0].length_bytes, 6u + 320 * 100);
}

}  // namespace
