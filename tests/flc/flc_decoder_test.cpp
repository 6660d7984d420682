// The FLC decoder through its API, on files built with the library's writer
// and on the real FLC files: what each chunk type paints, how records are
// walked and passes restart, where runs are cut, and the faults of a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "encode/simple_coders.h"
#include "flc/chunks.h"
#include "flc/decoder.h"
#include "fli/records.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::operator+;
using writer::operator+=;
using writer::chunk;
using writer::flc_file;
using writer::frame;
using writer::last_pixel;
using writer::LcPacket;
using writer::skip_lines;
using writer::WordLine;
using writer::WordPacket;

using fli::FLC_COLOR_256;
using fli::FLC_THUMBNAIL;
using fli::FLC_WORD_DELTA;
using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::FLI_LC;
using fli::PREFIX_TYPE;

using Picture = std::vector<std::uint8_t>;  // width x height, rows of width
using Palette = std::array<std::uint32_t, 256>;

Picture picture_of(const flc::Decoder& decoder) {
  Picture picture;
  for (std::uint32_t y = 0; y < decoder.height(); ++y) {
    const std::uint8_t* row = decoder.indices() + y * decoder.stride();
    picture.insert(picture.end(), row, row + decoder.width());
  }
  return picture;
}

// Everything a decoder gave, pass after pass, up to a fault.
struct Decoded {
  std::vector<flc::Record> records;
  std::vector<Picture> pictures;  // after each frame record
  std::vector<Palette> palettes;  // after each frame record
  std::string fault;              // the fault's line, "" when none
  std::optional<flc::Record> fault_record;
};

Decoded decode(flc::Decoder decoder, int passes = 1) {
  Decoded d;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) decoder.restart();
    flc::Record record;
    while (true) {
      const base::Result<bool> read = decoder.next(record);
      if (!read) {
        d.fault = read.error().what;
        d.fault_record = decoder.fault_record();
        return d;
      }
      if (!*read) break;
      d.records.push_back(record);
      if (!record.frame) continue;
      d.pictures.push_back(picture_of(decoder));
      d.palettes.push_back(decoder.palette());
    }
  }
  return d;
}

Decoded decode(base::Result<flc::Decoder> opened, int passes = 1) {
  if (!opened) return {.fault = opened.error().what};
  return decode(std::move(opened).value(), passes);
}

Decoded decode(const Bytes& file, int passes = 1) { return decode(flc::Decoder::from_bytes(file), passes); }

// The decoder of `file`, which must open.
flc::Decoder opened(const Bytes& file) {
  base::Result<flc::Decoder> decoder = flc::Decoder::from_bytes(file);
  if (!decoder) throw std::runtime_error(decoder.error().what);
  return std::move(decoder).value();
}

// The next record, or false at the pass's end; a fault fails the test.
bool next_record(flc::Decoder& decoder, flc::Record& record) {
  const base::Result<bool> read = decoder.next(record);
  if (!read) {
    ADD_FAILURE() << read.error().what;
    return false;
  }
  return *read;
}

// Rows of a picture, each as a string of digits: easier to read in a table.
Picture rows(const std::vector<std::string>& lines) {
  Picture picture;
  for (const std::string& line : lines) {
    for (char c : line) picture.push_back(static_cast<std::uint8_t>(c - '0'));
  }
  return picture;
}

Bytes byte_run_row(std::uint8_t ignored_count, const std::vector<writer::BrunPacket>& packets) {
  Bytes row = writer::brun_row(packets);
  row[0] = ignored_count;
  return row;
}

TEST(FlcDecoder, EachChunkTypePaintsWhatItsBytesSayCutAtThePicturesEdges) {
  struct Case {
    const char* name;
    std::uint16_t width, height;
    std::vector<Bytes> chunks;  // one frame record
    Picture expected;
  };
  const Bytes first_line = writer::lc_payload(0, {{{0, 1, {1}}}});
  const Case cases[] = {
      {"byte-run: the count byte is ignored and a line ends after width pixels; runs are cut at its end",
       7,
       3,
       {chunk(FLI_BRUN, byte_run_row(0, {{3, {1}}, {-2, {2, 3}}, {5, {4}}}) +
                            byte_run_row(200, {{-9, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}) +
                            byte_run_row(1, {{0, {9}}, {7, {5}}}))},
       rows({"1112344", "1234567", "5555555"})},
      {"line delta: a band of lines, skips, literals and repeats; past the last line nothing is painted",
       7,
       3,
       {chunk(FLI_LC, writer::lc_payload(1, {{LcPacket{1, 2, {1, 2}}, LcPacket{2, -3, {9}}}, {}})),
        chunk(FLI_LC, writer::lc_payload(2, {{LcPacket{5, 4, {1, 2, 3, 4}}}, {LcPacket{0, -7, {8}}}})),
        chunk(FLI_LC, writer::lc_payload(0, 0, {}))},
       rows({"0000000", "0120099", "0000012"})},
      {"copy: rows of width bytes", 3, 2, {chunk(FLI_COPY, {1, 2, 3, 4, 5, 6})}, rows({"123", "456"})},
      {"black: every pixel 0 again after painting",
       3,
       2,
       {chunk(FLI_COPY, {1, 2, 3, 4, 5, 6}), chunk(FLI_BLACK, {}),
        chunk(FLI_LC, writer::lc_payload(1, {{{2, 1, {7}}}}))},
       rows({"000", "007"})},
      {"word delta: copies and repeats of words, low byte first, from column 0 of each line",
       7,
       2,
       {chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{}, {WordPacket{1, 2, {1, 2, 3, 4}}}},
                                                          {{}, {WordPacket{0, -3, {5, 6}}}}}))},
       rows({"0123400", "5656560"})},
      {"word delta: a packet of count 0 copies nothing but its skip counts",
       7,
       1,
       {chunk(FLC_WORD_DELTA,
              writer::word_delta_payload({{{}, {WordPacket{2, 0, {}}, WordPacket{1, 1, {7, 8}}}}}))},
       rows({"0007800"})},
      {"word delta: skipped lines do not count; a line with no packets does",
       3,
       6,
       {chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{skip_lines(2)}, {WordPacket{0, 1, {1, 2}}}},
                                                          {{}, {}},
                                                          {{skip_lines(1)}, {WordPacket{1, 1, {3, 4}}}}}))},
       rows({"000", "000", "120", "000", "000", "034"})},
      {"word delta: the last pixel of an odd width, written when its word is read",
       5,
       3,
       {chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{last_pixel(7), skip_lines(1), last_pixel(8)},
                                                           {WordPacket{0, 1, {1, 2}}}},
                                                          {{last_pixel(9)}, {}}}))},
       rows({"00007", "12008", "00009"})},
      {"word delta: words that pass a line's end are cut, the odd column included",
       5,
       2,
       {chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{}, {WordPacket{4, 2, {1, 2, 3, 4}}}},
                                                          {{}, {WordPacket{3, -4, {5, 6}}}}}))},
       rows({"00001", "00056"})},
      {"word delta: lines past the last are read and not painted",
       3,
       2,
       {chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{skip_lines(0x4000)}, {WordPacket{0, 1, {1, 2}}}},
                                                          {{last_pixel(5)}, {WordPacket{0, -2, {3, 4}}}}})),
        chunk(FLC_WORD_DELTA, writer::word_delta_payload({{{skip_lines(1)}, {WordPacket{0, 1, {6, 7}}}}}))},
       rows({"000", "670"})},
      {"a thumbnail and an unknown type are skipped by size; 0x0107 is not type 7",
       3,
       1,
       {chunk(FLC_THUMBNAIL, Bytes(40, 3)),
        chunk(0x0107, writer::word_delta_payload({{{}, {WordPacket{0, 1, {1, 2}}}}})), chunk(0x0E, {1, 2, 3}),
        chunk(FLI_LC, writer::lc_payload(0, {{{2, 1, {4}}}}))},
       rows({"004"})},
      {"the next chunk starts where the size says, past bytes the decoder left",
       3,
       1,
       {writer::chunk_with_size(static_cast<std::uint32_t>(6 + first_line.size() + 5), FLI_LC,
                                first_line + Bytes(5, 7)),
        chunk(FLI_LC, writer::lc_payload(0, {{{1, 1, {2}}}}))},
       rows({"120"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(flc_file({.width = c.width, .height = c.height}, {frame(c.chunks)}));
    EXPECT_EQ(d.fault, "");
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_EQ(d.pictures[0], c.expected);
  }
}

TEST(FlcDecoder, ColourChunksSetEntriesAfterSkipsAndCutThemAt255) {
  const auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
  };
  Bytes full(768);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
  const Decoded d = decode(flc_file(
      {.frames = 3, .width = 2, .height = 2},
      {frame({}),
       // 8-bit values; count 0 is 256 colours; entries past 255 are cut, never wrapped.
       frame({chunk(FLC_COLOR_256, writer::color_payload({{0, full}})),
              chunk(FLC_COLOR_256,
                    writer::color_payload({{2, {10, 20, 30}}, {250, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}))}),
       // 64-level values keep their low 6 bits and are expanded as (v << 2) | (v >> 4).
       frame({chunk(FLI_COLOR, writer::color_payload({{1, {0x3F, 0x40, 0x21, 0x7F, 0x01, 0xC0}}}))}),
       frame({})}));
  EXPECT_EQ(d.fault, "");
  ASSERT_EQ(d.palettes.size(), 4u);
  // All black before the first colour chunk.
  for (std::uint32_t colour : d.palettes[0]) EXPECT_EQ(colour, 0xFF000000u);

  Palette expected;
  for (std::size_t i = 0; i < 256; ++i) expected[i] = rgb(full[3 * i], full[3 * i + 1], full[3 * i + 2]);
  expected[2] = rgb(10, 20, 30);
  expected[253] = rgb(1, 2, 3);
  expected[254] = rgb(4, 5, 6);
  expected[255] = rgb(7, 8, 9);
  EXPECT_EQ(d.palettes[1], expected);

  expected[1] = rgb(0xFF, 0x00, 0x86);
  expected[2] = rgb(0xFF, 0x04, 0x00);
  EXPECT_EQ(d.palettes[2], expected);
  EXPECT_EQ(d.palettes[3], expected);
}

// A file whose records are walked from byte 128 whatever the header's offsets
// say: a prefix record, a record of an unknown type between frame records, a
// ring record, and a record after the ring that is never read.
TEST(FlcDecoder, RecordsAreWalkedFromTheHeaderAndOnlyFrameRecordsAreNumbered) {
  const auto paint = [](std::uint8_t value) { return frame({chunk(FLI_COPY, Bytes(4, value))}); };
  // The prefix record's u16 at 6 is no chunk count, and its body no chunks.
  const Bytes prefix = frame({Bytes{1, 2, 3, 4, 5}}, {.magic = PREFIX_TYPE, .chunks = 999});
  const Bytes unknown = frame({Bytes(9, 0xFF)}, {.magic = 0x1234, .chunks = 3});
  const std::vector<Bytes> records = {prefix,   paint(1),
                                      unknown,  frame({chunk(FLI_COPY, Bytes(4, 2))}, {.delay_ms = 40}),
                                      paint(1),  // the ring record, back to the first picture
                                      paint(7)};
  const Bytes file = flc_file({.frames = 2,
                               .width = 2,
                               .height = 2,
                               .speed_ms = 55,
                               .first_frame_offset = 0,
                               .second_frame_offset = 12345},
                              records);
  const Decoded d = decode(file, 2);
  EXPECT_EQ(d.fault, "");

  std::vector<std::uint64_t> offsets{128};
  for (const Bytes& r : records) offsets.push_back(offsets.back() + r.size());
  struct Seen {
    std::size_t record;  // in `records`
    std::optional<std::uint32_t> frame;
    std::uint32_t delay_ms;
  };
  const Seen expected[] = {
      {0, std::nullopt, 0},
      {1, 0, 55},
      {2, std::nullopt, 0},
      {3, 1, 40},
      {4, 2, 55},
      // The second pass restarts after frame record 0.
      {2, std::nullopt, 0},
      {3, 1, 40},
      {4, 2, 55},
  };
  ASSERT_EQ(d.records.size(), std::size(expected));
  for (std::size_t i = 0; i < d.records.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& record = records[expected[i].record];
    EXPECT_EQ(d.records[i].file_offset, offsets[expected[i].record]);
    EXPECT_EQ(d.records[i].size, record.size());
    EXPECT_EQ(d.records[i].type, fli::read_u16(record.data() + 4));
    EXPECT_EQ(d.records[i].frame, expected[i].frame);
    EXPECT_EQ(d.records[i].delay_ms, expected[i].delay_ms);
    // Skipped records have no chunks, whatever their u16 at 6 says.
    EXPECT_EQ(d.records[i].chunks.size(), expected[i].frame ? 1u : 0u);
  }
  const std::vector<Picture> pictures = {Picture(4, 1), Picture(4, 2), Picture(4, 1), Picture(4, 2),
                                         Picture(4, 1)};
  EXPECT_EQ(d.pictures, pictures);
  // The picture is all 0 before the first frame record.
  const flc::Decoder fresh = opened(file);
  EXPECT_EQ(picture_of(fresh), Picture(4, 0));
}

TEST(FlcDecoder, WithoutARingRecordLaterPassesRestartAtFrameRecordZero) {
  const Bytes prefix = frame({}, {.magic = PREFIX_TYPE});
  const Bytes first = frame({chunk(FLI_COPY, {1, 2})});
  const Bytes second = frame({chunk(FLI_LC, writer::lc_payload(0, {{{1, 1, {5}}}}))});
  // The header promises 3 frames and a ring; the file ends after 2 frame records.
  const Decoded d = decode(flc_file({.frames = 3, .width = 2, .height = 1}, {prefix, first, second}), 3);
  EXPECT_EQ(d.fault, "");
  std::vector<std::optional<std::uint32_t>> numbers;
  for (const flc::Record& r : d.records) numbers.push_back(r.frame);
  EXPECT_EQ(numbers, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(d.pictures, (std::vector<Picture>{{1, 2}, {1, 5}, {1, 2}, {1, 5}, {1, 2}, {1, 5}}));

  // With frames 0 the only frame record is the ring: later passes read nothing.
  const Decoded ring_only = decode(flc_file({.frames = 0, .width = 2, .height = 1}, {first, second}), 3);
  EXPECT_EQ(ring_only.fault, "");
  ASSERT_EQ(ring_only.records.size(), 1u);
  EXPECT_EQ(ring_only.records[0].frame, 0u);
}

TEST(FlcDecoder, ARecordTheFileCutsShortIsDecodedFromTheBytesThere) {
  // The last chunk is padded to an even length, counted in the record's size
  // but not the chunk's; the file loses that pad byte, as real files do.
  const Bytes colours = writer::color_payload({{0, {1, 2, 3}}});  // 7 bytes: a chunk of 13
  const Bytes record = frame({chunk(FLC_COLOR_256, colours), Bytes{0}}, {.chunks = 1});
  ASSERT_EQ(record.size() % 2, 0u);
  Bytes file = flc_file({.frames = 1, .width = 1, .height = 1}, {record});
  file.pop_back();
  Decoded d = decode(file, 2);
  EXPECT_EQ(d.fault, "");
  ASSERT_EQ(d.records.size(), 2u);  // frame 0 in each pass: there is no ring record
  EXPECT_EQ(d.palettes[0][0], 0xFF010203u);

  // A decoder that needs bytes the file does not hold stops the reading.
  file.resize(file.size() - 2);
  d = decode(file);
  EXPECT_EQ(d.fault, "Unexpected end of file in frame 0");
  ASSERT_TRUE(d.fault_record);
  EXPECT_EQ(d.fault_record->frame, 0u);
  ASSERT_EQ(d.fault_record->chunks.size(), 1u);
  EXPECT_FALSE(d.fault_record->chunks[0].read);
}

// Each fault ends the reading with one line, in the player's words where the
// meaning is the same; the record it stopped in comes with it.
TEST(FlcDecoder, FaultsOfTheFileEndTheReadingInOneLine) {
  const Bytes good = frame({chunk(FLI_LC, writer::lc_payload(0, {{{0, 1, {1}}}}))});
  const auto file = [](std::vector<Bytes> records, writer::FlcHeader header = {.frames = 5}) {
    return flc_file(header, records);
  };
  const auto cut = [](Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;  // "" when the file is read to its end
    // The record it stopped in, if any: its number, and its chunks met and read.
    bool in_record = false;
    std::optional<std::uint32_t> frame;
    std::size_t chunks_met = 0, chunks_read = 0;
  };
  const Case cases[] = {
      {"not an FLC file", file({good}, {.magic = fli::FLI_MAGIC}), "FLI Magic number of af11 not known"},
      {"a header cut short", cut(file({}), 100), "Unexpected end of file in file header"},
      {"no width", file({good}, {.width = 0}), "Picture size of 0 x 200 too small"},
      {"no height", file({good}, {.height = 0}), "Picture size of 320 x 0 too small"},
      {"the largest header", file({good}, {.width = 65535, .height = 65535}),
       "Picture size of 65535 x 65535 too big (max 67108864 pixels)."},
      {"one line past 64 megapixels", file({good}, {.width = 8192, .height = 8193}),
       "Picture size of 8192 x 8193 too big (max 67108864 pixels)."},
      {"64 megapixels", file({good}, {.width = 8192, .height = 8192}), ""},
      {"a record header cut short", cut(file({good, good}), 128 + good.size() + 5),
       "Unexpected end of file in frame 1"},
      {"a frame record smaller than its header", file({good, frame({}, {.size = 10})}),
       "Record size of 10 too small (min 16) at offset " + std::to_string(128 + good.size()), true, 1},
      {"a skipped record smaller than its header", file({frame({}, {.magic = PREFIX_TYPE, .size = 15})}),
       "Record size of 15 too small (min 16) at offset 128", true},
      {"a frame record past 256 MiB", file({frame({}, {.size = (256u << 20) + 1})}),
       "Frame size of 268435457 too big (max 268435456).", true, 0},
      {"a frame record of 256 MiB in a small file",
       file({frame({chunk(FLI_BLACK, {})}, {.size = 256u << 20})}), ""},
      {"a chunk smaller than its header", file({good, frame({writer::chunk_with_size(5, FLI_BLACK, {})})}),
       "CHUNK size of 5 too small (min 6) in frame 1", true, 1, 1},
      {"a chunk past its record", file({frame({writer::chunk_with_size(100, FLI_BLACK, {})})}),
       "CHUNK size of 100 overruns frame 0", true, 0, 1},
      {"a decoder that needs bytes past its chunk",
       file({frame({writer::chunk_with_size(9, FLC_COLOR_256, writer::color_payload({{0, {1, 2, 3}}}))})}),
       "CHUNK data overruns frame 0", true, 0, 1},
      {"more chunks than the record holds", file({frame({chunk(FLI_BLACK, {})}, {.chunks = 2})}),
       "CHUNK data overruns frame 0", true, 0, 1, 1},
      {"a word delta opcode of 01", file({good, frame({chunk(FLC_WORD_DELTA, {1, 0, 0x01, 0x40})})}),
       "Word delta opcode of 4001 not known in frame 1", true, 1, 1},
      {"frame numbers count frame records only",
       file({frame({}, {.magic = PREFIX_TYPE}), good, frame({}, {.magic = 0x0ABC}),
             frame({writer::chunk_with_size(7, FLC_COLOR_256, {1})})}),
       "CHUNK data overruns frame 1", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.bytes);
    EXPECT_EQ(d.fault, c.message);
    ASSERT_EQ(d.fault_record.has_value(), c.in_record);
    if (!d.fault_record) continue;
    EXPECT_EQ(d.fault_record->frame, c.frame);
    ASSERT_EQ(d.fault_record->chunks.size(), c.chunks_met);
    for (std::size_t i = 0; i < c.chunks_met; ++i)
      EXPECT_EQ(d.fault_record->chunks[i].read, i < c.chunks_read);
  }
  const base::Result<flc::Decoder> missing = flc::Decoder::from_file("/nonexistent/x.flc");
  ASSERT_FALSE(missing.ok()) << "opened a file that does not exist";
  EXPECT_EQ(missing.error().what, "Unable to open input file /nonexistent/x.flc");
}

// Pictures of runs of 1 to `longest_run` equal values.
Picture noise(std::mt19937& random, std::size_t size, int longest_run) {
  std::uniform_int_distribution<int> run(1, longest_run), value(0, 255);
  Picture picture;
  while (picture.size() < size) {
    picture.insert(picture.end(), static_cast<std::size_t>(run(random)),
                   static_cast<std::uint8_t>(value(random)));
  }
  picture.resize(size);
  return picture;
}

// What the writer writes, the decoder decodes to what it was given: a
// byte-run first picture, then word-oriented deltas, at odd and even widths.
TEST(FlcDecoder, TheWritersPicturesAndDeltasDecodeToWhatTheyWereMadeFrom) {
  std::mt19937 random(14);
  struct Size {
    std::uint16_t width, height;
  };
  // 640 wide: rows of noise are too many packets for a count byte and are
  // coded in literals. 3 x 20000:
  // skips of more than 16384 lines need two skip words.
  for (const Size size : {Size{7, 5}, Size{321, 37}, Size{640, 24}, Size{3, 20000}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
    std::vector<Picture> pictures = {noise(random, pixels, 3)};
    pictures.push_back(noise(random, pixels, 300));
    pictures.push_back(pictures.back());  // unchanged
    Picture edges = pictures.back();
    for (std::size_t y : {std::size_t{0}, std::size_t{size.height - 1u}}) {
      edges[y * size.width] ^= 1;
      edges[y * size.width + size.width - 1] ^= 1;  // the last column, an odd one where the width is odd
    }
    pictures.push_back(edges);
    pictures.push_back(Picture(pixels, 9));
    std::vector<Bytes> records = {
        frame({chunk(FLI_BRUN, fli::encode::brun_picture(pictures[0], size.width))})};
    for (std::size_t i = 1; i < pictures.size(); ++i) {
      records.push_back(frame({chunk(
          FLC_WORD_DELTA, fli::encode::word_delta(pictures[i - 1], pictures[i], size.width, size.height))}));
    }
    const Decoded d = decode(flc_file({.frames = static_cast<std::uint16_t>(records.size() - 1),
                                       .width = size.width,
                                       .height = size.height},
                                      records));
    EXPECT_EQ(d.fault, "");
    ASSERT_EQ(d.pictures.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
      EXPECT_TRUE(d.pictures[i] == pictures[i]) << "picture " << i;
  }
}

// A black chunk clears only what was painted since the picture was last all
// 0: a file of many black chunks over a 64-megapixel picture costs no more
// than the pixels it paints.
TEST(FlcDecoder, BlackChunksClearOnlyWhatWasPainted) {
  const Bytes dot = writer::lc_payload(5000, {{{10, 2, {7, 8}}}});
  std::vector<Bytes> chunks;
  for (int i = 0; i < 1000; ++i) {
    chunks.push_back(chunk(FLI_LC, dot));
    chunks.push_back(chunk(FLI_BLACK, {}));
  }
  chunks.push_back(chunk(FLI_BLACK, {}));  // on a picture already all 0
  // The decoder reads the bytes in place: they must outlive it.
  const Bytes file =
      flc_file({.frames = 1, .width = 8192, .height = 8192}, {frame(chunks), frame({chunk(FLI_LC, dot)})});
  flc::Decoder decoder = opened(file);
  flc::Record record;
  ASSERT_TRUE(next_record(decoder, record));
  EXPECT_EQ(decoder.painted_bytes(), 1000u * 2 * 2);
  const std::uint8_t* row = decoder.indices() + 5000 * decoder.stride();
  EXPECT_EQ(row[10], 0);
  EXPECT_EQ(row[11], 0);
  ASSERT_TRUE(next_record(decoder, record));
  EXPECT_EQ(decoder.painted_bytes(), 1000u * 2 * 2 + 2);
  EXPECT_EQ(row[10], 7);
  EXPECT_EQ(row[11], 8);
}

// A chunk whose data ends inside a line: what the line painted before the
// fault is still in the changed area, and starting over clears it. Word
// deltas read many packets in place before the ones they check one by one.
TEST(FlcDecoder, ALineAFaultCutsShortIsStillClearedAndReportedChanged) {
  Bytes many_packets = {1, 0, 101, 0};
  for (int i = 0; i < 100; ++i) many_packets += Bytes{1, 1, 7, 8};
  many_packets += Bytes{0, 5, 9};  // five words promised, half of one there
  struct Case {
    const char* name;
    Bytes chunk;
    std::uint32_t changed[4];  // x, y, width, height
  };
  const Case cases[] = {
      {"word delta", chunk(FLC_WORD_DELTA, {1, 0, 2, 0, 4, 1, 7, 8, 0, 3, 9}), {4, 0, 2, 1}},
      {"word delta read in place", chunk(FLC_WORD_DELTA, many_packets), {1, 0, 299, 1}},
      {"line delta", chunk(FLI_LC, {3, 0, 1, 0, 2, 2, 0xFD, 6, 1}), {2, 3, 3, 1}},
      {"byte run", chunk(FLI_BRUN, {0, 5, 9, 0xFE, 1}), {0, 0, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = flc_file({.frames = 1}, {frame({c.chunk})});
    flc::Decoder decoder = opened(file);
    flc::Record record;
    const base::Result<bool> read = decoder.next(record);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().what, "CHUNK data overruns frame 0");
    std::uint32_t changed[4] = {};
    decoder.take_changed(changed[0], changed[1], changed[2], changed[3]);
    EXPECT_EQ(std::vector<std::uint32_t>(changed, changed + 4),
              std::vector<std::uint32_t>(c.changed, c.changed + 4));
    EXPECT_NE(picture_of(decoder), Picture(320 * 200, 0));
    decoder.start_over();
    EXPECT_EQ(picture_of(decoder), Picture(320 * 200, 0));
  }
}

// Two files decoded side by side, a record of each in turn, give what each
// gives alone: the decoder keeps no state outside itself.
TEST(FlcDecoder, TwoDecodersRunSideBySide) {
  SKIP_WITHOUT_TESTDATA();
  std::mt19937 random(2);
  const Picture a = noise(random, 9 * 4, 4), b = noise(random, 9 * 4, 4);
  const Bytes first = flc_file({.frames = 2, .width = 9, .height = 4},
                               {frame({chunk(FLC_COLOR_256, writer::color_payload({{0, {9, 9, 9}}})),
                                       chunk(FLI_BRUN, fli::encode::brun_picture(a, 9))}),
                                frame({chunk(FLC_WORD_DELTA, fli::encode::word_delta(a, b, 9, 4))}),
                                frame({chunk(FLC_WORD_DELTA, fli::encode::word_delta(b, a, 9, 4))})});
  const Bytes second = fixture::read_file(fixture::testdata_path("flc/2422.flc"));
  const Decoded alone[] = {decode(first, 2), decode(second, 2)};

  flc::Decoder decoders[] = {opened(first), opened(second)};
  Decoded together[2];
  bool reading[] = {true, true};
  int passes[] = {1, 1};
  while (reading[0] || reading[1]) {
    for (int i = 0; i < 2; ++i) {
      if (!reading[i]) continue;
      flc::Record record;
      if (!next_record(decoders[i], record)) {
        reading[i] = passes[i] < 2;
        ++passes[i];
        decoders[i].restart();
        continue;
      }
      together[i].records.push_back(record);
      if (record.frame) together[i].pictures.push_back(picture_of(decoders[i]));
    }
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(together[i].records.size(), alone[i].records.size());
    EXPECT_TRUE(together[i].pictures == alone[i].pictures) << "file " << i;
  }
}

// A file read a record at a time gives what its bytes give in memory, whole
// or cut short.
TEST(FlcDecoder, AFileGivesWhatItsBytesGive) {
  SKIP_WITHOUT_TESTDATA();
  const Bytes made = flc_file({.frames = 1, .width = 4, .height = 2},
                              {frame({}, {.magic = PREFIX_TYPE}), frame({chunk(FLI_COPY, Bytes(8, 3))}),
                               frame({chunk(FLI_LC, writer::lc_payload(1, {{{1, 2, {5, 6}}}}))})});
  std::vector<Bytes> files = {made, Bytes(made.begin(), made.end() - 3),
                              fixture::read_file(fixture::testdata_path("flc/2422.flc")),
                              fixture::read_file(fixture::testdata_path("flc/hopper.fli"))};
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const Decoded from_bytes = decode(files[i], 2);
    const Decoded from_file =
        decode(flc::Decoder::from_file(fixture::write_temp_file(files[i], "same.flc")), 2);
    EXPECT_EQ(from_file.fault, from_bytes.fault);
    ASSERT_EQ(from_file.records.size(), from_bytes.records.size());
    for (std::size_t r = 0; r < from_file.records.size(); ++r) {
      EXPECT_EQ(from_file.records[r].file_offset, from_bytes.records[r].file_offset);
      EXPECT_EQ(from_file.records[r].chunks.size(), from_bytes.records[r].chunks.size());
    }
    EXPECT_TRUE(from_file.pictures == from_bytes.pictures);
    EXPECT_TRUE(from_file.palettes == from_bytes.palettes);
  }
}

// A pipe's reading end as a stream, fed `bytes` by a thread that closes its
// writing end after them. Joined by the caller.
std::FILE* piped(const Bytes& bytes, std::thread& feeder) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  feeder = std::thread([bytes, in = ends[1]] {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = write(in, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(in);
  });
  return fdopen(ends[0], "rb");
}

// A stream of `bytes` whose reads fail once they reach `fail_at`, and whose
// seeks fail with `seek_error` (or, when 0, are made).
struct FailingStream {
  Bytes bytes;
  std::size_t fail_at;
  int seek_error;
  std::size_t position = 0;

  std::FILE* open() { return fopencookie(this, "rb", {read_some, nullptr, seek, nullptr}); }

  static ssize_t read_some(void* cookie, char* buffer, std::size_t size) {
    FailingStream& s = *static_cast<FailingStream*>(cookie);
    if (s.position >= s.fail_at) {
      errno = EIO;
      return -1;
    }
    // A few bytes at a time, so that a seek is seldom within what the
    // stream's buffer holds.
    const std::size_t count =
        std::min({size, std::size_t{64}, s.fail_at - s.position, s.bytes.size() - s.position});
    std::memcpy(buffer, s.bytes.data() + s.position, count);
    s.position += count;
    return static_cast<ssize_t>(count);
  }
  static int seek(void* cookie, off64_t* offset, int whence) {
    FailingStream& s = *static_cast<FailingStream*>(cookie);
    const auto to =
        static_cast<std::size_t>(whence == SEEK_SET ? *offset : static_cast<off64_t>(s.position) + *offset);
    if (whence == SEEK_END || (to != s.position && s.seek_error != 0)) {
      errno = s.seek_error != 0 ? s.seek_error : EINVAL;
      return -1;
    }
    s.position = to;
    *offset = static_cast<off64_t>(to);
    return 0;
  }
};

// A stream that cannot seek, such as a pipe, or not past its end, as a
// stream over memory, reads the records it skips through and gives what the
// bytes give in memory; where it ends, whole or cut short, keeps its meaning.
TEST(FlcDecoder, APipeReadsThroughTheRecordsItSkips) {
  const Bytes made =
      flc_file({.frames = 2, .width = 4, .height = 2},
               {frame({Bytes(3000, 7)}, {.magic = PREFIX_TYPE}), frame({chunk(FLI_COPY, Bytes(8, 3))}),
                frame({Bytes(500, 9)}, {.magic = 0x1234}),
                frame({chunk(FLI_LC, writer::lc_payload(1, {{{1, 2, {5, 6}}}}))}),
                frame({chunk(FLI_COPY, Bytes(8, 3))})});
  std::vector<Bytes> files = {made, Bytes(made.begin(), made.begin() + 128 + 1000),
                              Bytes(made.begin(), made.begin() + 128 + 3016 + 30 + 300),
                              Bytes(made.begin(), made.end() - 3)};
  if (fixture::testdata_missing().empty()) {
    files.push_back(fixture::read_file(fixture::testdata_path("flc/2422.flc")));
    files.push_back(fixture::read_file(fixture::testdata_path("flc/hopper.fli")));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const Decoded from_bytes = decode(files[i]);
    std::thread feeder;
    std::FILE* stream = piped(files[i], feeder);
    ASSERT_NE(stream, nullptr);
    const Decoded from_pipe = decode(flc::Decoder::from_stream(stream));
    feeder.join();
    Bytes copy = files[i];
    const Decoded from_memory_stream =
        decode(flc::Decoder::from_stream(fmemopen(copy.data(), copy.size(), "rb")));
    for (const Decoded* from_stream : {&from_pipe, &from_memory_stream}) {
      EXPECT_EQ(from_stream->fault, from_bytes.fault);
      ASSERT_EQ(from_stream->records.size(), from_bytes.records.size());
      for (std::size_t r = 0; r < from_stream->records.size(); ++r) {
        EXPECT_EQ(from_stream->records[r].file_offset, from_bytes.records[r].file_offset);
        EXPECT_EQ(from_stream->records[r].frame, from_bytes.records[r].frame);
      }
      EXPECT_TRUE(from_stream->pictures == from_bytes.pictures);
      EXPECT_TRUE(from_stream->palettes == from_bytes.palettes);
    }
  }
  EXPECT_EQ(decode(made).records.size(), 5u);
}

// A read that fails, or a seek the stream cannot make, is the input failing,
// with the system's reason: not the end of the file, nor a fault of it.
TEST(FlcDecoder, AStreamThatFailsEndsTheReadingWithTheSystemsReason) {
  const Bytes made = flc_file({.frames = 1, .width = 4, .height = 2},
                              {frame({Bytes(3000, 7)}, {.magic = PREFIX_TYPE}),
                               frame({chunk(FLI_COPY, Bytes(8, 3))}), frame({chunk(FLI_COPY, Bytes(8, 4))})});
  const std::size_t first_frame = 128 + 3016;
  struct Case {
    const char* name;
    std::size_t fail_at;
    int seek_error;
    int passes;
    std::size_t records;  // read before the failure
  };
  const Case cases[] = {
      {"a read in the header", 100, 0, 1, 0},
      // Records skipped are read through where the stream cannot seek.
      {"a read in a record skipped", 1000, ESPIPE, 1, 1},
      {"a read in a frame record", first_frame + 20, ESPIPE, 1, 1},
      {"a seek back for the second pass", made.size(), EIO, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingStream failing{made, c.fail_at, c.seek_error};
    bool input_failed = false;
    base::Result<flc::Decoder> opened = flc::Decoder::from_stream(failing.open(), &input_failed);
    if (c.fail_at < 128) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().what, "Input/output error");
      EXPECT_TRUE(input_failed);
      continue;
    }
    ASSERT_TRUE(opened) << opened.error().what;
    const Decoded d = decode(std::move(*opened), c.passes);
    EXPECT_EQ(d.fault, "Input/output error");
    EXPECT_EQ(d.records.size(), c.records);
  }
  // A pipe cannot go back for a second pass.
  std::thread feeder;
  std::FILE* stream = piped(made, feeder);
  ASSERT_NE(stream, nullptr);
  base::Result<flc::Decoder> opened = flc::Decoder::from_stream(stream);
  ASSERT_TRUE(opened);
  const Decoded twice = decode(std::move(*opened), 2);
  feeder.join();
  EXPECT_EQ(twice.fault, "Illegal seek");
  EXPECT_EQ(twice.records.size(), 3u);
}

// The real files: what their records hold, read as the fixtures above read.
TEST(FlcDecoder, RealFilesHoldWhatTheirListingsSay) {
  SKIP_WITHOUT_TESTDATA();
  const Decoded d = decode(fixture::read_file(fixture::testdata_path("flc/2422.flc")), 2);
  EXPECT_EQ(d.fault, "");
  // A prefix record, then frame records 0 to 27, the last the ring; the
  // second pass restarts at frame record 1.
  ASSERT_EQ(d.records.size(), 1u + 28 + 27);
  EXPECT_EQ(d.records[0].type, PREFIX_TYPE);
  EXPECT_FALSE(d.records[0].frame);
  std::vector<std::uint16_t> first_chunks;
  for (const flc::Chunk& c : d.records[1].chunks) first_chunks.push_back(c.type);
  EXPECT_EQ(first_chunks, (std::vector<std::uint16_t>{FLC_THUMBNAIL, FLC_COLOR_256, FLI_BRUN}));
  for (std::size_t i = 1; i < d.records.size(); ++i) {
    EXPECT_EQ(d.records[i].frame, (i - 1) % 28 + (i > 28 ? 1 : 0)) << i;
    EXPECT_EQ(d.records[i].delay_ms, 171u);
    if (i == 1) continue;
    for (const flc::Chunk& c : d.records[i].chunks) EXPECT_EQ(c.type, FLC_WORD_DELTA);
  }
  // The strokes are drawn one after another and the animation comes back
  // to its first picture, which the ring record keeps.
  ASSERT_EQ(d.pictures.size(), 28u + 27);
  EXPECT_TRUE(d.pictures[26] == d.pictures[0]);
  EXPECT_TRUE(d.pictures[27] == d.pictures[0]);
  EXPECT_FALSE(d.pictures[13] == d.pictures[0]);
  for (std::size_t i = 0; i < 27; ++i) EXPECT_TRUE(d.pictures[28 + i] == d.pictures[1 + i]) << i;

  // One frame record whose last pad byte the file lost, and no ring record.
  const Decoded hopper = decode(fixture::read_file(fixture::testdata_path("flc/hopper.fli")), 2);
  EXPECT_EQ(hopper.fault, "");
  ASSERT_EQ(hopper.records.size(), 2u);
  EXPECT_EQ(hopper.records[1].frame, 0u);
  ASSERT_EQ(hopper.pictures.size(), 2u);
  EXPECT_EQ(hopper.pictures[0].size(), 128u * 128);
  EXPECT_TRUE(hopper.pictures[1] == hopper.pictures[0]);
  // A photograph: many colours, many values.
  std::set<std::uint8_t> values(hopper.pictures[0].begin(), hopper.pictures[0].end());
  std::set<std::uint32_t> colours(hopper.palettes[0].begin(), hopper.palettes[0].end());
  EXPECT_GT(values.size(), 200u);
  EXPECT_GT(colours.size(), 200u);
}

// Word deltas of random packets, runs of every length and both kinds, cut at
// the right edge and reaching the picture's last bytes, in lines of a few
// packets and of many: the wide runs and their scalar twin paint what the
// format's plain meaning says.
TEST(FlcDecoder, WordDeltaRunsPaintAsThePlainMeaningSaysWideOrNot) {
  std::mt19937 random(11);
  for (const auto& [width, height] :
       std::vector<std::pair<std::uint16_t, std::uint16_t>>{{37, 23}, {300, 9}, {2, 3}, {640, 7}}) {
    std::vector<Bytes> records;
    std::vector<std::uint8_t> expected(std::size_t{width} * height, 0);
    for (int r = 0; r < 6; ++r) {
      std::vector<WordLine> lines;
      for (std::uint16_t y = 0; y < height; ++y) {
        WordLine line;
        std::uint64_t x = 0;
        const int packets = std::uniform_int_distribution<int>(0, y % 2 == 0 ? 6 : 40)(random);
        for (int p = 0; p < packets; ++p) {
          WordPacket packet;
          packet.skip = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 12)(random));
          packet.count = std::uniform_int_distribution<int>(-128, 127)(random) / (p % 4 == 3 ? 1 : 16);
          if (p == 1 && y % 3 == 0) packet.count = y % 2 == 0 ? -128 : 127;  // the longest runs
          x += packet.skip;
          const std::size_t n = 2 * static_cast<std::size_t>(std::abs(packet.count));
          for (std::size_t i = 0; i < (packet.count > 0 ? n : packet.count < 0 ? 2 : 0); ++i) {
            packet.pixels.push_back(static_cast<std::uint8_t>(random()));
          }
          for (std::size_t i = 0; i < n && x + i < width; ++i) {
            expected[y * width + x + i] = packet.count > 0 ? packet.pixels[i] : packet.pixels[i % 2];
          }
          x += n;
          line.packets.push_back(packet);
        }
        lines.push_back(line);
      }
      records.push_back(frame({chunk(FLC_WORD_DELTA, writer::word_delta_payload(lines))}));
    }
    const Bytes file = flc_file({.frames = 6, .width = width, .height = height}, records);
    for (const bool wide : {true, false}) {
      SCOPED_TRACE(wide);
      flc::use_wide_word_runs(wide);
      base::Result<flc::Decoder> decoder = flc::Decoder::from_bytes(file);
      ASSERT_TRUE(decoder);
      flc::Record record;
      base::Result<bool> read = decoder->next(record);
      while (read && *read) read = decoder->next(record);
      ASSERT_TRUE(read) << read.error().what;
      EXPECT_EQ(std::vector<std::uint8_t>(decoder->indices(), decoder->indices() + expected.size()), expected)
          << width << "x" << height;
    }
    flc::use_wide_word_runs(true);
  }
}

}  // namespace
