// The five chunk decoders on the memory-only host: exact pixels, exact palette
// entries, and exactly where data_pos ends.
#include <gtest/gtest.h>

#include <numeric>

#include "decode/decoders.h"
#include "display/screen.h"
#include "encode/simple_coders.h"
#include "platform/machine/video.h"
#include "player/loader.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::operator+;
using platform::display_memory;
using writer::repeat;

// Each test starts in graphics mode with the window all 0 and the default palette loaded, and many
// checks rely on both to show that nothing else was touched. The decoders read frame_data from
// data_pos on and take the picture's size from file_header, so a test sets those and calls a
// decoder directly.
class DecoderTest : public testing::Test {
 protected:
  // Tests also call this by hand to start a new case, which puts the size back to 320x200. A
  // failed ASSERT leaves only this function, not the test that called it.
  void SetUp() override {
    fixture::reset_system();
    ASSERT_EQ(fli::enter_graphics(), 1);
    fli::file_header.width = 320;
    fli::file_header.height = 200;
  }
  void TearDown() override { fixture::reset_system(); }

  // Makes `payload` the current record's data, with data_pos at its start.
  static void load_payload(const Bytes& payload) {
    // Keeps the copy inside frame_data. On failure nothing is loaded, and the calling test still
    // goes on.
    ASSERT_LE(payload.size(), fli::MAX_FRAME_DATA);
    std::copy(payload.begin(), payload.end(), fli::frame_data);
    fli::data_length = static_cast<std::uint16_t>(payload.size());
    fli::data_pos = 0;
  }

  // Reads straight from the window without wrapping, so first + count may be at most 65536.
  static Bytes memory(std::size_t first, std::size_t count) {
    return Bytes(display_memory() + first, display_memory() + first + count);
  }

  // Number of window bytes that differ from `value`.
  static std::size_t bytes_other_than(std::uint8_t value) {
    // Counts over the whole window, not just the 64000 visible bytes, so a stray write below the
    // picture is noticed too.
    return static_cast<std::size_t>(std::count_if(display_memory(),
                                                  display_memory() + platform::DISPLAY_MEMORY_BYTES,
                                                  [value](std::uint8_t v) { return v != value; }));
  }

  // Both arguments count entries of three bytes: entry 2 is bytes 6 to 8.
  static Bytes palette_entries(std::size_t first, std::size_t count) {
    return Bytes(platform::dac() + first * 3, platform::dac() + (first + count) * 3);
  }
  static Bytes default_entries(std::size_t first, std::size_t count) {
    return Bytes(platform::DEFAULT_PALETTE.begin() + static_cast<std::ptrdiff_t>(first * 3),
                 platform::DEFAULT_PALETTE.begin() + static_cast<std::ptrdiff_t>((first + count) * 3));
  }
};

// --- colour chunks ---

TEST_F(DecoderTest, ColorLoadsAFullPaletteFromOnePacketOfCount0) {
  // The packet is skip 0, count 0, and a count of 0 means 256 entries, which one byte could not
  // hold. The values stay below 64 so that the 6-bit DAC gives them back unchanged.
  Bytes colours(768);
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(i % 64);
  load_payload(writer::u16(1) + Bytes{0, 0} + colours);
  fli::decode_color();
  EXPECT_EQ(palette_entries(0, 256), colours);
  EXPECT_EQ(fli::data_pos, 2 + 2 + 768);
}

TEST_F(DecoderTest, ColorPacketsSkipFromWhereTheLastEnded) {
  // The first packet loads entry 2 and ends at 3; the second skips 3 from there and loads entries
  // 6 and 7. The 99 lies after the two counted packets, so data_pos must stop before it, at 15.
  load_payload(writer::u16(2) + Bytes{2, 1, 10, 11, 12} + Bytes{3, 2, 20, 21, 22, 30, 31, 32} + Bytes{99});
  fli::decode_color();
  EXPECT_EQ(palette_entries(2, 1), (Bytes{10, 11, 12}));
  EXPECT_EQ(palette_entries(6, 2), (Bytes{20, 21, 22, 30, 31, 32}));
  EXPECT_EQ(palette_entries(0, 2), default_entries(0, 2));
  EXPECT_EQ(palette_entries(3, 3), default_entries(3, 3));
  EXPECT_EQ(palette_entries(8, 248), default_entries(8, 248));
  EXPECT_EQ(fli::data_pos, 2 + 5 + 8);  // a packet of one colour is 5 bytes
}

TEST_F(DecoderTest, ColorWithNoPacketsConsumesOnlyItsCount) {
  load_payload(writer::u16(0) + Bytes{1, 1, 1, 1, 1});
  fli::decode_color();
  EXPECT_EQ(fli::data_pos, 2);
  EXPECT_EQ(palette_entries(0, 256), default_entries(0, 256));
}

TEST_F(DecoderTest, ColorPacketsPastEntry255AreCutButFullyConsumed) {
  // Entries 250..255 load; the other four colours are read and dropped. The
  // second packet starts at 260 (past the end) and changes nothing.
  Bytes colours(30);
  std::iota(colours.begin(), colours.end(), 1);
  load_payload(writer::u16(2) + Bytes{250, 10} + colours + Bytes{0, 1, 7, 7, 7});
  fli::decode_color();
  EXPECT_EQ(palette_entries(250, 6), Bytes(colours.begin(), colours.begin() + 18));
  // Shows that nothing wraps round to the start: taken modulo 256, the second packet's 260 would
  // be entry 4, which would then hold 7 7 7.
  EXPECT_EQ(palette_entries(0, 250), default_entries(0, 250));
  // The dropped colours still count as read; otherwise a following chunk would be looked for in
  // the middle of this one.
  EXPECT_EQ(fli::data_pos, 2 + 32 + 5);
}

// --- byte-run chunks ---

TEST_F(DecoderTest, BrunRepeatsAndLiteralsFillARow) {
  fli::file_header.height = 1;
  // The row has two packets. Size 0x7F is +127, a repeat of 5; size 0xFD is -3 as a signed byte,
  // three literal bytes. They end at column 129, and the decoder does not fill up the rest of the
  // row, so column 130 is still 0.
  load_payload({0x02, 0x7F, 0x05, 0xFD, 0x01, 0x02, 0x03});
  fli::decode_brun();
  EXPECT_EQ(memory(0, 127), repeat(127, 5));
  EXPECT_EQ(memory(127, 4), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(fli::data_pos, 7);
}

TEST_F(DecoderTest, BrunEdgeSizes) {
  Bytes literal(128);
  std::iota(literal.begin(), literal.end(), 100);
  fli::file_header.height = 3;
  // A size of 0 still takes its value byte, the 9. Size 0x80 is -128, the longest literal a signed
  // byte can ask for.
  load_payload(Bytes{2, 0x00, 0x09, 0x80} + literal  // size 0 then size -128
               + Bytes{0}                            // a row with no packets
               + Bytes{1, 0x02, 0x04});
  fli::decode_brun();
  EXPECT_EQ(memory(0, 128), literal);  // the size-0 repeat painted nothing
  EXPECT_EQ(memory(128, 1), Bytes{0});
  EXPECT_EQ(memory(320, 320), repeat(320, 0));
  // Row 2 begins at 640 although row 0 painted 128 bytes and row 1 none: each row starts at its
  // own multiple of 320, not where the last one ended.
  EXPECT_EQ(memory(640, 3), (Bytes{4, 4, 0}));
  EXPECT_EQ(fli::data_pos, 4 + 128 + 1 + 3);
}

TEST_F(DecoderTest, BrunPaintsTheWholeScreenAndLongRowsSpill) {
  Bytes picture(64000);
  // The value changes every seven bytes and again with the row; 320 is no multiple of 7, so the
  // short runs fall differently against the row starts.
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>((i / 7) ^ (i / 320));
  const Bytes payload = fli::encode::brun_picture(picture, 320);
  load_payload(payload);
  fli::decode_brun();
  EXPECT_EQ(memory(0, 64000), picture);
  EXPECT_EQ(fli::data_pos, payload.size());

  // Three runs of 127 reach 61 pixels into the next row, which its own row then paints over.
  fixture::reset_system();
  fli::enter_graphics();
  fli::file_header.height = 2;
  // Row 0 paints 3 x 127 = 381 bytes. Row 1 then covers offsets 320 to 329, which leaves the
  // spilled 1s at 330 to 380, 51 bytes. The result depends on rows being painted from the top
  // down.
  load_payload({3, 127, 1, 127, 1, 127, 1, 1, 10, 2});
  fli::decode_brun();
  EXPECT_EQ(memory(0, 320), repeat(320, 1));
  EXPECT_EQ(memory(320, 10), repeat(10, 2));
  EXPECT_EQ(memory(330, 51), repeat(51, 1));
  EXPECT_EQ(memory(381, 1), Bytes{0});
}

// --- line-compressed deltas ---

TEST_F(DecoderTest, LcPaintsLiteralsAndRepeatsAfterSkips) {
  load_payload(writer::u16(10) + writer::u16(2)      //
               + Bytes{1, 5, 2, 7, 8}                // line 10: skip 5, literal 7 8
               + Bytes{2, 0, 0xFC, 9, 3, 0x00, 4});  // line 11: repeat 4 x 9, skip 3, empty repeat
  fli::decode_lc();
  EXPECT_EQ(memory(3200, 8), (Bytes{0, 0, 0, 0, 0, 7, 8, 0}));
  EXPECT_EQ(memory(3520, 8), (Bytes{9, 9, 9, 9, 0, 0, 0, 0}));
  EXPECT_EQ(bytes_other_than(0), 6u);
  EXPECT_EQ(fli::data_pos, 4 + 5 + 7);
}

TEST_F(DecoderTest, LcEmptyBandsAndLines) {
  struct Case {
    const char* name;
    Bytes payload;
    std::uint16_t consumed;
  };
  // Every payload goes on with bytes that would paint a 5 if the decoder read too far, so a wrong
  // end shows in data_pos and on the screen. In the last case 65535 + 2 is 1 in 16 bits, below the
  // first line, so no line is decoded and only the two header words are read.
  const Case cases[] = {
      {"line count 0", writer::u16(0) + writer::u16(0) + Bytes{1, 0, 1, 5}, 4},
      {"a line with no packets", writer::u16(3) + writer::u16(1) + Bytes{0, 1, 0, 1, 5}, 5},
      {"band end wraps to 1", writer::u16(65535) + writer::u16(2) + Bytes{1, 0, 1, 5}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    load_payload(c.payload);
    fli::decode_lc();
    EXPECT_EQ(fli::data_pos, c.consumed);
    EXPECT_EQ(bytes_other_than(0), 0u);
  }
}

TEST_F(DecoderTest, LcLinesSpillPastColumn319AndWrapAtTheWindow) {
  // Line 0: skip 255 + skip 60 reaches column 315, then 10 literal bytes.
  Bytes literal(10);
  std::iota(literal.begin(), literal.end(), 1);
  load_payload(writer::u16(0) + writer::u16(1) + Bytes{2, 255, 0x00, 0, 60, 10} + literal);
  fli::decode_lc();
  EXPECT_EQ(memory(315, 10), literal);
  EXPECT_EQ(bytes_other_than(0), 10u);

  // Line 205 lies at 65600, which wraps to 64.
  SetUp();
  load_payload(writer::u16(205) + writer::u16(1) + Bytes{1, 0, 0xFF, 6});
  fli::decode_lc();
  EXPECT_EQ(memory(64, 1), Bytes{6});
  EXPECT_EQ(bytes_other_than(0), 1u);
}

// --- copy and black chunks ---

TEST_F(DecoderTest, CopyPaintsHeightRowsOfWidthBytes320Apart) {
  fli::file_header.width = 160;
  fli::file_header.height = 100;
  platform::fill_display(0, 7, 65535);
  Bytes picture(16000);
  // 251 and 160 share no factor, so no two of the 100 rows are alike and a row copied from the
  // wrong place is caught.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i % 251);
  load_payload(picture + Bytes{42});
  fli::decode_copy();
  for (std::size_t y = 0; y < 100; ++y) {
    ASSERT_EQ(memory(y * 320, 160), Bytes(picture.begin() + static_cast<std::ptrdiff_t>(y * 160),
                                          picture.begin() + static_cast<std::ptrdiff_t>((y + 1) * 160)));
    ASSERT_EQ(memory(y * 320 + 160, 160), repeat(160, 7));
  }
  EXPECT_EQ(memory(32000, 320), repeat(320, 7));
  EXPECT_EQ(fli::data_pos, 16000);
}

TEST_F(DecoderTest, CopyRowsWiderThan320OverlapTheNextRow) {
  fli::file_header.width = 400;
  fli::file_header.height = 2;
  load_payload(repeat(400, 1) + repeat(400, 2));
  // Row 0 covers offsets 0 to 399 and row 1 covers 320 to 719, so offset 720 stays 0 although all
  // 800 bytes are read.
  fli::decode_copy();
  EXPECT_EQ(memory(0, 320), repeat(320, 1));
  EXPECT_EQ(memory(320, 400), repeat(400, 2));  // row 1 covers row 0's spill
  EXPECT_EQ(memory(720, 1), Bytes{0});
  EXPECT_EQ(fli::data_pos, 800);
}

TEST_F(DecoderTest, HeightZeroPaintsAndConsumesNothing) {
  fli::file_header.height = 0;
  platform::fill_display(0, 7, 65535);
  load_payload({1, 2, 3});
  fli::decode_copy();
  fli::decode_black();
  EXPECT_EQ(fli::data_pos, 0);
  EXPECT_EQ(bytes_other_than(7), 1u);  // only the last byte, which the fill did not reach
}

TEST_F(DecoderTest, BlackClearsTheVisiblePictureAndConsumesNothing) {
  platform::fill_display(0, 7, 65535);
  // The fill above ends at offset 65534; this one sets the last byte, so the whole window starts
  // at 7.
  platform::fill_display(65535, 7, 1);
  load_payload({1, 2, 3});
  fli::decode_black();
  EXPECT_EQ(memory(0, 64000), repeat(64000, 0));
  EXPECT_EQ(memory(64000, 1536), repeat(1536, 7));
  EXPECT_EQ(fli::data_pos, 0);
}

TEST_F(DecoderTest, BlackOverAPictureStillBlackIsNotPaintedAgain) {
  // Row by row, this size would mean over four billion byte writes. The write counter shows
  // whether a second black chunk painted at all, which the picture, black either way, could not.
  fli::file_header.width = 65535;
  fli::file_header.height = 65535;
  fli::decode_black();
  const std::uint64_t painted = platform::display_bytes_written();
  fli::decode_black();  // nothing painted since: the window is still black
  EXPECT_EQ(platform::display_bytes_written(), painted);

  // One byte written since the last black chunk is enough to make the next one paint again.
  platform::fill_display(1000, 5, 1);
  fli::decode_black();
  EXPECT_EQ(memory(1000, 1), Bytes{0});

  // A black chunk of another size is painted.
  fli::file_header.width = 1;
  fli::file_header.height = 1;
  platform::fill_display(0, 5, 1);
  // Taken after the fill, so that the fill's own byte is not counted and the 1x1 chunk must
  // account for exactly one.
  const std::uint64_t before = platform::display_bytes_written();
  fli::decode_black();
  EXPECT_EQ(memory(0, 1), Bytes{0});
  EXPECT_EQ(platform::display_bytes_written(), before + 1);
}

TEST_F(DecoderTest, BlackPaintsWhatEveryRowWouldEvenForHugeHeaders) {
  struct Case {
    std::uint16_t width, height;
    std::size_t black_bytes;  // how many window bytes end up 0
  };
  // Row y starts at 320 * y modulo 65536. As 320 is 5 x 64 and 5 is odd, 1024 rows reach every
  // multiple of 64 before any repeats, hence 1024 bytes at width 1. The 400-wide rows overlap by
  // 80, giving 720 instead of 800; 205 rows of 10 never meet and give 2050.
  const Case cases[] = {
      {65535, 65535, 65536},                     // rows land on every multiple of 64 and cover all
      {1, 65535, 1024},                          // one byte at each multiple of 64
      {400, 2, 720},         {320, 205, 65536},  // row 204 reaches the end; row 205 wraps to 64
      {10, 205, 2050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SetUp();
    fli::file_header.width = c.width;
    fli::file_header.height = c.height;
    platform::fill_display(0, 7, 65535);
    platform::fill_display(65535, 7, 1);
    fli::decode_black();
    EXPECT_EQ(bytes_other_than(7), c.black_bytes);
  }
  // Two rows at 0 and 320 of width 1: nothing between them.
  SetUp();
  fli::file_header.width = 1;
  fli::file_header.height = 2;
  platform::fill_display(0, 7, 65535);
  fli::decode_black();
  EXPECT_EQ(memory(0, 1), Bytes{0});
  EXPECT_EQ(memory(1, 319), repeat(319, 7));
  EXPECT_EQ(memory(320, 2), (Bytes{0, 7}));
}

}  // namespace
