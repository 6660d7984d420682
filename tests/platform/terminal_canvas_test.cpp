// The canvas's renderers, each behind the one interface: the screen cleared
// for a new place or after it is forgotten, then only changes, nothing for a
// frame that changed nothing, and the status line redrawn after a clear.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/canvas.h"

namespace {

using platform::CanvasPicture;
using platform::make_renderer;
using platform::Renderer;
using platform::RendererSetup;
using platform::graphics::GraphicsMode;

constexpr char CLEAR[] = "\x1b[2J";

struct SmallPicture {
  std::array<std::uint8_t, 4 * 4> indices{};
  std::array<std::uint32_t, 256> palette{};
  base::Picture picture() const { return {indices.data(), 4, 4, 4, palette.data()}; }
};

TEST(Renderer, EachModeClearsForANewPlaceThenSendsChangesOnly) {
  for (const GraphicsMode mode : {GraphicsMode::Blocks, GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RendererSetup setup;
    setup.mode = mode;
    setup.cell = {8, 16};
    const std::unique_ptr<Renderer> renderer = make_renderer(setup);
    const CanvasPicture place{4, 4, {1, 1}, {1, 1}, true};
    renderer->place(10, 6, place);
    EXPECT_FALSE(renderer->known());
    SmallPicture small;
    small.palette[1] = 0xFFFF0000;
    std::string out;
    renderer->draw(small.picture(), "status", out);
    EXPECT_TRUE(renderer->known());
    EXPECT_NE(out.find(CLEAR), std::string::npos);
    EXPECT_NE(out.find("status"), std::string::npos);
    // The same frame again: nothing to send.
    renderer->draw(small.picture(), "status", out);
    EXPECT_EQ(out, "");
    // A change: sent, without clearing, and the status line as it was.
    small.indices[5] = 1;
    renderer->draw(small.picture(), "status", out);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find(CLEAR), std::string::npos);
    EXPECT_EQ(out.find("status"), std::string::npos);
    // The status alone.
    renderer->draw_status("paused", out);
    EXPECT_NE(out.find("paused"), std::string::npos);
    EXPECT_EQ(out.find(CLEAR), std::string::npos);
    // Forgotten (a resize, a resume, a write cut short): cleared and whole,
    // the status line with it.
    renderer->forget();
    EXPECT_FALSE(renderer->known());
    renderer->draw(small.picture(), "paused", out);
    EXPECT_NE(out.find(CLEAR), std::string::npos);
    EXPECT_NE(out.find("paused"), std::string::npos);
    // Only kitty leaves something behind the alternate screen to delete.
    EXPECT_EQ(renderer->exit_bytes().empty(), mode != GraphicsMode::Kitty);
  }
}

}  // namespace
