// The library's FLI writer: what it writes, the player decodes to what it
// was given. Each file is played through the player's own loop, and the
// picture and palette after each record are compared with the writer's input.
#include "fli/writer.h"

#include <gtest/gtest.h>

#include <random>

#include "encode/simple_coders.h"
#include "fli/records.h"
#include "platform/machine/video.h"
#include "player/player.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using Picture = std::vector<std::uint8_t>;  // 320 x 200
constexpr std::size_t W = 320, H = 200;

// The picture and the DAC after each record of the first pass.
struct Played {
  int status = -1;
  std::string error_output;
  std::vector<Picture> pictures;
  std::vector<Bytes> dacs;
};

Played play(const Bytes& file) {
  Played played;
  auto take = [&played] {
    if (fli::playback_counts.records_decoded > played.pictures.size()) {
      played.pictures.push_back(fixture::visible_picture());
      played.dacs.push_back(fixture::dac_copy());
    }
  };
  const fixture::RunResult result =
      fixture::run_player_on(file, {.key_after_passes = 1}, fixture::poll_observer(take));
  played.status = result.status;
  played.error_output = result.error_output;
  return played;
}

// Pictures that exercise the encoders' edges: long runs (past 127 and 128),
// runs of one and two, noise, and changes at either end of a line.
Picture noise(std::uint32_t seed, int longest_run) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> run(1, longest_run), value(0, 255);
  Picture picture;
  while (picture.size() < W * H) {
    picture.insert(picture.end(), static_cast<std::size_t>(run(random)),
                   static_cast<std::uint8_t>(value(random)));
  }
  picture.resize(W * H);
  return picture;
}

Picture solid(std::uint8_t value) { return Picture(W * H, value); }

Picture with_pixels(Picture picture, const std::vector<std::pair<std::size_t, std::uint8_t>>& pixels) {
  for (const auto& [offset, value] : pixels) picture[offset] = value;
  return picture;
}

TEST(Writer, PicturesAndDeltasDecodeToWhatTheyWereMadeFrom) {
  const Picture start = noise(1, 12);
  // Each step is written as a line-compressed delta from the one before.
  const std::vector<std::pair<const char*, Picture>> steps = {
      {"noise with long runs", noise(2, 300)},
      {"single pixels at both ends of lines and past 255 columns",
       with_pixels(noise(2, 300), {{0, 1}, {319, 2}, {320 * 7 + 300, 3}, {320 * 199 + 319, 4}})},
      {"a solid screen", solid(9)},
      {"unchanged", solid(9)},
      {"a line of 320 different values", with_pixels(solid(9),
                                                     [] {
                                                       std::vector<std::pair<std::size_t, std::uint8_t>> line;
                                                       for (std::size_t x = 0; x < W; ++x)
                                                         line.emplace_back(320 * 100 + x,
                                                                           static_cast<std::uint8_t>(x));
                                                       return line;
                                                     }())},
      // Within one record's 50000 bytes: 80 lines of them.
      {"runs of one and two",
       [] {
         Picture picture = solid(9);
         const Picture runs = noise(3, 2);
         std::copy_n(runs.begin(), 80 * W, picture.begin());
         return picture;
       }()},
  };
  std::vector<Bytes> records{
      writer::frame({writer::chunk(fli::FLI_BRUN, fli::encode::brun_picture(start, W), true)})};
  Picture before = start;
  for (const auto& [name, after] : steps) {
    records.push_back(
        writer::frame({writer::chunk(fli::FLI_LC, fli::encode::lc_delta(before, after), true)}));
    before = after;
  }
  const Played played =
      play(writer::fli_file({.frames = static_cast<std::uint16_t>(records.size() - 1)}, records));
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.error_output, "");
  ASSERT_EQ(played.pictures.size(), records.size());
  EXPECT_TRUE(played.pictures[0] == start) << "byte-run picture";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(played.pictures[i + 1] == steps[i].second) << steps[i].first;
  }
}

TEST(Writer, ColourPacketsLoadTheEntriesTheyName) {
  Bytes full(768);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i % 64);
  // A whole palette (stored as count 0), then entries 3 and 4, and 250 after a skip of 245.
  const Bytes file = writer::fli_file(
      {.frames = 1},
      {writer::frame({writer::chunk(fli::FLI_COLOR, writer::color_payload({{0, full}}), true)}),
       writer::frame({writer::chunk(
           fli::FLI_COLOR, writer::color_payload({{3, {1, 2, 3, 4, 5, 6}}, {245, {7, 8, 9}}}), true)})});
  const Played played = play(file);
  EXPECT_EQ(played.status, 0);
  ASSERT_EQ(played.dacs.size(), 2u);
  EXPECT_TRUE(played.dacs[0] == full);
  Bytes expected = full;
  std::copy_n(Bytes{1, 2, 3, 4, 5, 6}.begin(), 6, expected.begin() + 9);
  std::copy_n(Bytes{7, 8, 9}.begin(), 3, expected.begin() + 250 * 3);
  EXPECT_TRUE(played.dacs[1] == expected);
}

TEST(Writer, HeadersCarryTheFieldsAndSizesGiven) {
  const Bytes record =
      writer::frame({writer::chunk(fli::FLI_BLACK, {}), writer::chunk(fli::FLI_COLOR, {0}, true)});
  const Bytes file = writer::fli_file({.frames = 3, .width = 64, .height = 48, .speed = 7}, {record, record});
  std::uint8_t header_bytes[fli::FLI_HEADER_BYTES];
  std::copy_n(file.begin(), fli::FLI_HEADER_BYTES, header_bytes);
  const fli::FliHeader header = fli::parse_fli_header(header_bytes);
  EXPECT_EQ(header.size, file.size());
  EXPECT_EQ(header.magic, fli::FLI_MAGIC);
  EXPECT_EQ(header.frames, 3);
  EXPECT_EQ(header.width, 64);
  EXPECT_EQ(header.height, 48);
  EXPECT_EQ(fli::read_u16(header_bytes + 16), 7);  // speed, in ticks
  EXPECT_EQ(header.speed, 7);

  const fli::FrameHeader frame = fli::parse_frame_header(file.data() + fli::FLI_HEADER_BYTES);
  EXPECT_EQ(frame.size, record.size());
  EXPECT_EQ(frame.magic, fli::FRAME_MAGIC);
  EXPECT_EQ(frame.chunks, 2);
  // The colour chunk of 7 bytes is padded to 8 and says so.
  const fli::ChunkHeader colour = fli::parse_chunk_header(file.data() + fli::FLI_HEADER_BYTES + 16 + 6);
  EXPECT_EQ(colour.size, 8u);
  EXPECT_EQ(colour.type, fli::FLI_COLOR);
  EXPECT_EQ(record.size(), 16u + 6 + 8);
}

// The later variant's fields, each at its own place, read back from bytes
// whose places are counted here, not taken from the parser.
TEST(Writer, FlcHeadersAndRecordDelaysReadBack) {
  const Bytes record = writer::frame({writer::chunk(fli::FLI_BLACK, {})}, {.delay_ms = 0x1234});
  const Bytes file = writer::flc_file({.frames = 2,
                                       .width = 0x0203,
                                       .height = 0x0405,
                                       .speed_ms = 0x01020304,
                                       .aspect_dx = 6,
                                       .aspect_dy = 5},
                                      {record, record});
  std::uint8_t raw[fli::FLI_HEADER_BYTES];
  std::copy_n(file.begin(), fli::FLI_HEADER_BYTES, raw);
  const fli::FlcHeader h = fli::parse_flc_header(raw);
  EXPECT_EQ(h.size, file.size());
  EXPECT_EQ(h.magic, fli::FLC_MAGIC);
  EXPECT_EQ(h.frames, 2);
  EXPECT_EQ(h.width, 0x0203);
  EXPECT_EQ(h.height, 0x0405);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(raw[16], 0x04);  // the speed, little-endian from byte 16
  EXPECT_EQ(raw[19], 0x01);
  EXPECT_EQ(h.speed_ms, 0x01020304u);
  EXPECT_EQ(raw[38], 6);
  EXPECT_EQ(raw[40], 5);
  EXPECT_EQ(h.aspect_dx, 6);
  EXPECT_EQ(h.aspect_dy, 5);
  EXPECT_EQ(h.first_frame_offset, fli::FLI_HEADER_BYTES);
  EXPECT_EQ(h.second_frame_offset, fli::FLI_HEADER_BYTES + record.size());

  const fli::FrameHeader frame = fli::parse_frame_header(file.data() + fli::FLI_HEADER_BYTES);
  EXPECT_EQ(file[fli::FLI_HEADER_BYTES + 8], 0x34);
  EXPECT_EQ(frame.delay_ms, 0x1234);
  EXPECT_EQ(frame.chunks, 1);
}

// An FLI speed counts ticks of 1/70 s; both ways round half up.
TEST(Format, TicksAndMillisecondsRoundHalfUp) {
  const std::pair<std::uint64_t, std::uint64_t> to_ms[] = {{0, 0},   {1, 14},    {5, 71},
                                                           {7, 100}, {70, 1000}, {65535, 936214}};
  for (const auto& [ticks, ms] : to_ms) EXPECT_EQ(fli::ticks_to_ms(ticks), ms) << ticks;
  // 7.14 ms is half a tick: 7 ms rounds down, 8 ms up.
  const std::pair<std::uint64_t, std::uint64_t> to_ticks[] = {{0, 0},  {7, 0},   {8, 1},     {14, 1},
                                                              {50, 4}, {100, 7}, {1000, 70}, {936214, 65535}};
  for (const auto& [ms, ticks] : to_ticks) EXPECT_EQ(fli::ms_to_ticks(ms), ticks) << ms;
}

}  // namespace
