// The screen surface and palette over the emulated adapter.
#include <gtest/gtest.h>

#include <numeric>

#include "display/screen.h"
#include "platform/machine/video.h"
#include "test_support.h"

namespace {

using platform::display_memory;

// Tests that draw more than once reset and enter graphics mode again in between, so that each
// range check sees one drawing on a cleared window.
class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    fixture::reset_system();
    ASSERT_EQ(fli::enter_graphics(), 1);
  }
  void TearDown() override { fixture::reset_system(); }

  // Offsets in [first, last) that hold `value`, and none outside with it.
  static void expect_only_range(std::size_t first, std::size_t last, std::uint8_t value) {
    // The value must not be 0, which a cleared window holds everywhere. With first equal to last
    // no offset is inside, so the check becomes that the value appears nowhere.
    for (std::size_t i = 0; i < platform::DISPLAY_MEMORY_BYTES; ++i) {
      const bool inside = i >= first && i < last;
      ASSERT_EQ(display_memory()[i] == value, inside) << "offset " << i;
    }
  }
};

TEST_F(DisplayTest, EnterGraphicsClearsMemoryAndLoadsDefaultPaletteRestoreGoesBack) {
  // SetUp has already entered graphics mode; this goes back to text mode so that the bytes below
  // are written before the switch under test.
  fixture::reset_system();
  platform::fill_display(100, 7, 10);  // left over from before the mode switch
  ASSERT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
  ASSERT_EQ(fli::enter_graphics(), 1);
  EXPECT_EQ(platform::get_video_mode(), platform::GRAPHICS_MODE);
  EXPECT_EQ(fli::saved_video_mode, platform::TEXT_MODE);
  for (std::size_t i = 0; i < platform::DISPLAY_MEMORY_BYTES; ++i) ASSERT_EQ(display_memory()[i], 0);
  EXPECT_EQ(fixture::dac_copy(),
            std::vector<std::uint8_t>(platform::DEFAULT_PALETTE.begin(), platform::DEFAULT_PALETTE.end()));
  fli::restore_video();
  EXPECT_EQ(platform::get_video_mode(), platform::TEXT_MODE);
  EXPECT_FALSE(fli::graphics_on());
}

TEST(DefaultPalette, HoldsTheStandardColours) {
  struct Entry {
    int index;
    std::uint8_t r, g, b;
  };
  const Entry entries[] = {
      {0, 0, 0, 0},     {1, 0, 0, 42},   {6, 42, 21, 0},   {7, 42, 42, 42},   {8, 21, 21, 21},
      {15, 63, 63, 63}, {16, 0, 0, 0},   {31, 63, 63, 63}, {32, 0, 0, 63},    {36, 63, 0, 63},
      {40, 63, 0, 0},   {44, 63, 63, 0}, {48, 0, 63, 0},   {52, 0, 63, 63},   {56, 31, 31, 63},
      {80, 45, 45, 63}, {104, 0, 0, 28}, {176, 0, 0, 16},  {247, 11, 12, 16}, {248, 0, 0, 0},
      {255, 0, 0, 0},
  };
  for (const Entry& e : entries) {
    // Three bytes an entry: entry 247 starts at byte 741. The channels are 6-bit, so 63 is full
    // brightness.
    const auto* rgb = &platform::DEFAULT_PALETTE[static_cast<std::size_t>(e.index) * 3];
    EXPECT_EQ(rgb[0], e.r) << "entry " << e.index;
    EXPECT_EQ(rgb[1], e.g) << "entry " << e.index;
    EXPECT_EQ(rgb[2], e.b) << "entry " << e.index;
  }
}

TEST_F(DisplayTest, FillsAndCopiesAreLinearRunsWithRowsOf320) {
  // The arguments are column, row, length and value; 320 x 199 is 63680, the start of the last
  // visible row.
  fli::screen_fill(0, 199, 320, 9);
  expect_only_range(63680, 64000, 9);

  fixture::reset_system();
  fli::enter_graphics();
  fli::screen_fill(0, 200, 320, 9);  // past the visible rows, inside the window
  expect_only_range(64000, 64320, 9);

  fixture::reset_system();
  fli::enter_graphics();
  std::uint8_t source[40];
  std::iota(source, source + 40, 1);
  fli::screen_copy(300, 0, 40, source);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(display_memory()[300 + i], 1 + i);   // row 0, columns 300..319
  for (int i = 0; i < 20; ++i) EXPECT_EQ(display_memory()[320 + i], 21 + i);  // row 1, columns 0..19
  EXPECT_EQ(display_memory()[299], 0);
  EXPECT_EQ(display_memory()[340], 0);
}

TEST_F(DisplayTest, ZeroLengthRunsWriteNothing) {
  const std::uint8_t source[1] = {5};
  fli::screen_copy(10, 10, 0, source);
  fli::screen_fill(10, 10, 0, 5);
  expect_only_range(0, 0, 5);
}

TEST_F(DisplayTest, OffsetsWrapAtTheWindowAndNegativeColumnsReachBack) {
  // In 16 bits 320 + 65535 wraps to 319, so an unsigned column can stand for a negative one.
  fli::screen_fill(0xFFFF, 1, 1, 3);  // x = -1 on row 1 is column 319 of row 0
  expect_only_range(319, 320, 3);

  fixture::reset_system();
  fli::enter_graphics();
  fli::screen_fill(0, 205, 1, 4);  // 320 * 205 = 65600, which wraps to 64
  expect_only_range(64, 65, 4);
}

TEST_F(DisplayTest, RunsPastTheEndOfTheWindowAreCut) {
  // Only the starting offset wraps, not the run: of 100 bytes from 65530, six fit and the other 94
  // are dropped instead of going on at offset 0.
  fli::screen_fill(65530, 0, 100, 6);
  expect_only_range(65530, 65536, 6);

  fixture::reset_system();
  fli::enter_graphics();
  // As long as the length passed below, even though just one byte fits in the window.
  std::vector<std::uint8_t> source(65535, 8);
  fli::screen_copy(65535, 0, 65535, source.data());
  expect_only_range(65535, 65536, 8);
}

TEST_F(DisplayTest, PaletteBlocksLoadEntriesAndAreCutAtEntry255) {
  const std::uint8_t colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Entries 254 and 255 take six of the nine bytes. The comparison with the default palette then
  // shows that 7, 8, 9 did not wrap round to entry 0.
  fli::set_palette_block(254, 3, colours);
  auto dac = fixture::dac_copy();
  EXPECT_EQ(std::vector<std::uint8_t>(dac.begin() + 254 * 3, dac.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.begin() + 254 * 3),
            std::vector<std::uint8_t>(platform::DEFAULT_PALETTE.begin(),
                                      platform::DEFAULT_PALETTE.begin() + 254 * 3));

  // Cut to 8 bits, 256 would be entry 0, whose default 0, 0, 0 would become 1, 2, 3.
  fli::set_palette_block(256, 1, colours);  // wholly past the end: nothing changes
  EXPECT_EQ(fixture::dac_copy(), dac);

  // The registers hold 6 bits of each value.
  const std::uint8_t wide[] = {0xFF, 0x40, 0x7F};
  // The top two bits are dropped, with no scaling or clamping: 0x40 becomes 0x00, where clamping
  // would give 0x3F.
  fli::set_palette_block(0, 1, wide);
  EXPECT_EQ(fixture::dac_copy()[0], 0x3F);
  EXPECT_EQ(fixture::dac_copy()[1], 0x00);
  EXPECT_EQ(fixture::dac_copy()[2], 0x3F);
}

}  // namespace
