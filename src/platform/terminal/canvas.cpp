#include "platform/terminal/canvas.h"

#include "platform/terminal/kitty.h"
#include "platform/terminal/sequences.h"
#include "platform/terminal/sixel.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace {

bool same_place(const CanvasPicture& a, const CanvasPicture& b) {
  return a.width == b.width && a.height == b.height && a.shape.width == b.shape.width &&
         a.shape.height == b.shape.height && a.aspect.across == b.aspect.across &&
         a.aspect.down == b.aspect.down && a.status_line == b.status_line;
}

// Two pixels a cell, with half-block characters.
class BlocksRenderer final : public Renderer {
 public:
  explicit BlocksRenderer(ColourMode colours) : colours_(colours) {}

  void place(int columns, int rows, const CanvasPicture& picture) override {
    layout_ = picture.status_line
                  ? terminal_view_layout(columns, rows, picture.width, picture.height, picture.shape)
                  : terminal_layout(columns, rows, picture.width, picture.height, picture.shape);
    forget();
  }
  void forget() override { shown_.known = false; }
  bool known() const override { return shown_.known; }
  void draw(const base::Picture& picture, const std::string& status, std::string& out) override {
    terminal_frame(layout_, colours_, picture, status, shown_, out);
  }
  void draw_status(const std::string& status, std::string& out) override {
    terminal_status(layout_, status, shown_, out);
  }

 private:
  ColourMode colours_;
  TerminalLayout layout_;
  TerminalShown shown_;
};

// Real pixels: the picture as large as fits the terminal's pixel area above
// its last line (an image reaching that line would scroll the screen), the
// screen cleared when that place changes, and each frame's changes alone
// sent by the mode's encoder; the status line, where there is one, with text.
class PixelRenderer : public Renderer {
 public:
  PixelRenderer(graphics::PixelSize cell, graphics::PixelSize largest) : cell_(cell), largest_(largest) {}

  void place(int columns, int rows, const CanvasPicture& picture) override {
    // The layout holds the status line alone.
    status_layout_ = TerminalLayout{};
    status_layout_.picture_width = picture.width;
    status_layout_.picture_height = picture.height;
    if (picture.status_line) {
      status_layout_.status_row = rows - 1;
      status_layout_.status_columns = columns;
    }
    const graphics::PixelArea area{columns,      rows - 1,       cell_.width,
                                   cell_.height, largest_.width, largest_.height};
    graphics::PixelFit fit = graphics::fit_pixels(area, picture.width, picture.height, picture.aspect);
    if (fit == fit_) return;
    fit_ = std::move(fit);
    cleared_ = false;
  }

  void forget() override {
    shown_.known = false;
    cleared_ = false;
  }
  bool known() const override { return shown_.known; }

  void draw(const base::Picture& picture, const std::string& status, std::string& out) override {
    out.clear();
    const bool clear = !cleared_;
    if (clear) {
      // Pixels outside the picture are never drawn, and a clear removes the
      // kitty placement too: the encoder starts afresh on the cleared screen,
      // and the status line is gone with the rest.
      reset_encoder();
      cleared_ = true;
      out += sequences::CLEAR_BLACK_AROUND_PIXELS;
      shown_.status_known = false;
    }
    if (!shown_.known) shown_.status_known = false;
    encode(picture, fit_, image_);
    out += image_;
    shown_.known = true;
    terminal_status(status_layout_, status, shown_, status_out_);
    out += status_out_;
  }

  void draw_status(const std::string& status, std::string& out) override {
    terminal_status(status_layout_, status, shown_, out);
  }

 protected:
  virtual void reset_encoder() = 0;
  virtual void encode(const base::Picture& picture, const graphics::PixelFit& fit, std::string& out) = 0;

 private:
  graphics::PixelSize cell_;
  graphics::PixelSize largest_;
  graphics::PixelFit fit_;
  bool cleared_ = false;  // the screen was cleared for this fit, and nothing lost since
  TerminalLayout status_layout_;
  TerminalShown shown_;
  std::string image_;       // one frame's image bytes, reused
  std::string status_out_;  // and its status line's
};

class SixelRenderer final : public PixelRenderer {
 public:
  SixelRenderer(const RendererSetup& setup)
      : PixelRenderer(setup.cell, setup.largest), encoder_(setup.sixel_registers) {}

 private:
  void reset_encoder() override { encoder_.reset(); }
  void encode(const base::Picture& picture, const graphics::PixelFit& fit, std::string& out) override {
    encoder_.encode(picture, fit, out);
  }
  graphics::SixelEncoder encoder_;
};

class KittyRenderer final : public PixelRenderer {
 public:
  explicit KittyRenderer(const RendererSetup& setup) : PixelRenderer(setup.cell, setup.largest) {}
  // The image outlives the alternate screen unless deleted.
  std::string exit_bytes() const override { return encoder_.delete_image(); }
  // A transmitted image replaces the one shown, and an edit its pixels, at
  // once. kitty 0.26 also loses graphics commands held back in a
  // synchronized update (it logs "Unrecognized APC code: 0x9f"), and its
  // picture then keeps parts of earlier frames: no update is begun.
  bool frames_apply_whole() const override { return true; }

 private:
  void reset_encoder() override { encoder_.reset(); }
  void encode(const base::Picture& picture, const graphics::PixelFit& fit, std::string& out) override {
    encoder_.encode(picture, fit, out);
  }
  graphics::KittyEncoder encoder_;
};

}  // namespace

std::unique_ptr<Renderer> make_renderer(const RendererSetup& setup) {
  switch (setup.mode) {
    case graphics::GraphicsMode::Sixel:
      return std::make_unique<SixelRenderer>(setup);
    case graphics::GraphicsMode::Kitty:
      return std::make_unique<KittyRenderer>(setup);
    case graphics::GraphicsMode::Blocks:
      break;
  }
  return std::make_unique<BlocksRenderer>(setup.colours);
}

std::unique_ptr<TerminalCanvas> TerminalCanvas::open(graphics::GraphicsChoice choice) {
  std::unique_ptr<TerminalScreen> screen = TerminalScreen::open(choice);
  if (!screen) return nullptr;
  RendererSetup setup;
  setup.mode = screen->graphics_mode();
  setup.colours = screen->colour_mode();
  setup.sixel_registers = graphics::sixel_register_count(screen->answers());
  setup.cell = screen->cell_pixels();
  setup.largest = screen->largest_image();
  std::unique_ptr<Renderer> renderer = make_renderer(setup);
  return std::unique_ptr<TerminalCanvas>(new TerminalCanvas(std::move(screen), std::move(renderer)));
}

TerminalCanvas::TerminalCanvas(std::unique_ptr<TerminalScreen> screen, std::unique_ptr<Renderer> renderer)
    : screen_(std::move(screen)), renderer_(std::move(renderer)) {
  // Half blocks are always drawn inside updates, which a terminal that has
  // none ignores; real pixels only where the terminal said it has them, and
  // where the frame's commands do not apply whole anyway.
  synchronized_ = !renderer_->frames_apply_whole() &&
                  (mode() == graphics::GraphicsMode::Blocks || screen_->answers().synchronized_updates);
  const std::string exit = renderer_->exit_bytes();
  if (!exit.empty()) screen_->set_exit_bytes(exit);
}

TerminalCanvas::~TerminalCanvas() = default;

bool TerminalCanvas::take_terminal_changes() {
  const bool resized = tty::take_resized();
  const bool resumed = tty::take_resumed();
  if (resized || resumed) renderer_->forget();
  return resized || resumed;
}

void TerminalCanvas::draw(const base::Picture& picture, const CanvasPicture& place,
                          const std::string& status) {
  if (!renderer_->known() || !same_place(place, placed_)) {
    const TerminalSize size = screen_->size();
    renderer_->place(size.columns, size.rows, place);
    renderer_->forget();
    placed_ = place;
  }
  renderer_->draw(picture, status, frame_);
  send();
}

void TerminalCanvas::draw_status(const std::string& status) {
  renderer_->draw_status(status, frame_);
  send();
}

void TerminalCanvas::send() {
  if (frame_.empty()) return;
  out_.clear();
  if (synchronized_) out_ += sequences::BEGIN_UPDATE;
  out_ += frame_;
  if (synchronized_) out_ += sequences::END_UPDATE;
  if (!screen_->write(out_)) renderer_->forget();
}

}  // namespace platform
