// The terminal as one canvas for pictures, for the player's terminal host and
// play's terminal view alike. The canvas owns the terminal (TerminalScreen),
// the way pictures are drawn in it, and what its screen is known to show; it
// dispatches to one renderer, half blocks, sixel or kitty, each answering the
// same few calls, and sends every frame inside one synchronized update where
// one is wanted.
//
// To add a way of drawing: a GraphicsMode (graphics_detection.h, with what
// finds it), its encoder, a Renderer here (canvas.cpp's make_renderer), and
// its escape sequences in sequences.h.
#pragma once

#include <memory>
#include <string>

#include "base/picture.h"
#include "platform/terminal/graphics_detection.h"
#include "platform/terminal/pixel_fit.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/window/window_fit.h"

namespace platform {

// What is drawn: pictures of `width` x `height` pixels, shown at `shape` (a
// picture of any size drawn with half blocks) or with pixels of `aspect` (in
// real pixels); with a status line on the terminal's last row, or without.
struct CanvasPicture {
  int width = 0;
  int height = 0;
  PictureShape shape;
  PixelAspect aspect{1, 1};
  bool status_line = false;
};

// One way of drawing pictures in the terminal.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // Places `picture` in a terminal of `columns` x `rows` cells. A place
  // unlike the last one draws the whole screen again at the next frame.
  virtual void place(int columns, int rows, const CanvasPicture& picture) = 0;
  // Forgets what the terminal shows, as after a resize, a resume from a stop
  // or a write cut short: the next frame clears the screen and is sent whole.
  virtual void forget() = 0;
  // Whether the screen is known to show a frame.
  virtual bool known() const = 0;
  // Replaces `out` with the bytes that bring the screen to `picture` (of the
  // placed size) and, where placed with one, its status line to `status`;
  // empty when nothing changed.
  virtual void draw(const base::Picture& picture, const std::string& status, std::string& out) = 0;
  // Replaces `out` with the bytes that bring the status line alone to
  // `status`; empty when it shows that already, or nothing is known.
  virtual void draw_status(const std::string& status, std::string& out) = 0;
  // The bytes to send on every way out, signals included, before the
  // screen is given back.
  virtual std::string exit_bytes() const { return {}; }
  // Whether each frame's commands apply whole as the terminal reads them,
  // so that no synchronized update is wanted around them.
  virtual bool frames_apply_whole() const { return false; }
};

// What a renderer is made for: the mode, and what the terminal said.
struct RendererSetup {
  graphics::GraphicsMode mode = graphics::GraphicsMode::Blocks;
  ColourMode colours = ColourMode::Palette256;
  int sixel_registers = 256;
  graphics::PixelSize cell;     // one cell in pixels, for real pixels
  graphics::PixelSize largest;  // the largest image, 0 on a side with no limit
};
std::unique_ptr<Renderer> make_renderer(const RendererSetup& setup);

class TerminalCanvas {
 public:
  // Takes the terminal (see TerminalScreen::open) and draws in it as
  // `choice` and its answers say; nullptr when there is no terminal.
  static std::unique_ptr<TerminalCanvas> open(graphics::GraphicsChoice choice);

  TerminalCanvas(const TerminalCanvas&) = delete;
  TerminalCanvas& operator=(const TerminalCanvas&) = delete;
  ~TerminalCanvas();

  graphics::GraphicsMode mode() const { return screen_->graphics_mode(); }
  TerminalScreen& screen() { return *screen_; }

  // Takes note of a resize or a resume from a stop, after which the screen
  // is drawn whole; true when there was one.
  bool take_terminal_changes();
  // Whether the screen is known to show a frame.
  bool known() const { return renderer_->known(); }

  // Brings the screen to `picture` (as `place` describes it) and `status`.
  // The terminal's size is asked for only when nothing is known or the
  // place changed.
  void draw(const base::Picture& picture, const CanvasPicture& place, const std::string& status);
  // Brings the status line alone to `status`.
  void draw_status(const std::string& status);

 private:
  TerminalCanvas(std::unique_ptr<TerminalScreen> screen, std::unique_ptr<Renderer> renderer);
  // Sends `out_` inside one synchronized update; a write cut short leaves
  // the screen unknown.
  void send();

  std::unique_ptr<TerminalScreen> screen_;
  std::unique_ptr<Renderer> renderer_;
  CanvasPicture placed_;
  bool synchronized_ = true;
  std::string out_;    // one frame's bytes, reused
  std::string frame_;  // and inside its update
};

}  // namespace platform
