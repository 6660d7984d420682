// Frames in real pixels as the host and the view send them: the screen
// cleared for a new place, only changes after that, nothing for a frame that
// changed nothing, and synchronized updates only where the terminal has them.
#include "platform/terminal/terminal_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::graphics::GraphicsMode;
using platform::graphics::PixelFrames;

constexpr char CLEAR[] = "\x1b[2J";
constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
constexpr char END_UPDATE[] = "\x1b[?2026l";

struct SmallPicture {
  std::array<std::uint8_t, 4 * 4> indices{};
  std::array<std::uint32_t, 256> palette{};
  base::Picture picture() const { return {indices.data(), 4, 4, 4, palette.data()}; }
};

TEST(PixelFrames, ClearsForANewPlaceThenSendsChangesOnly) {
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    for (const bool synchronized : {false, true}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " synchronized " << synchronized);
      PixelFrames frames(mode, 256, synchronized);
      frames.place(10, 5, {8, 16}, {}, 4, 4, {1, 1});
      SmallPicture small;
      small.palette[1] = 0xFFFF0000;
      std::string out;
      EXPECT_TRUE(frames.frame(small.picture(), out));
      EXPECT_NE(out.find(CLEAR), std::string::npos);
      EXPECT_EQ(out.rfind(BEGIN_UPDATE, 0) == 0, synchronized);
      EXPECT_EQ(out.size() >= 8 && out.compare(out.size() - 8, 8, END_UPDATE) == 0, synchronized);
      // The same frame again: nothing to send.
      EXPECT_FALSE(frames.frame(small.picture(), out));
      EXPECT_EQ(out, "");
      // A change: sent, without clearing.
      small.indices[5] = 1;
      EXPECT_FALSE(frames.frame(small.picture(), out));
      EXPECT_FALSE(out.empty());
      EXPECT_EQ(out.find(CLEAR), std::string::npos);
      // The same place again keeps the screen; a new one, or a reset, clears it.
      frames.place(10, 5, {8, 16}, {}, 4, 4, {1, 1});
      EXPECT_FALSE(frames.frame(small.picture(), out));
      frames.place(12, 5, {8, 16}, {}, 4, 4, {1, 1});
      EXPECT_TRUE(frames.frame(small.picture(), out));
      frames.reset();
      EXPECT_TRUE(frames.frame(small.picture(), out));
      EXPECT_NE(out.find(CLEAR), std::string::npos);
    }
  }
}

}  // namespace
