#include "platform/terminal/terminal_pixels.h"

namespace platform::graphics {
namespace {

constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
constexpr char END_UPDATE[] = "\x1b[?2026l";
// The border around the picture is black, as with half blocks; the terminal's
// own colours come back for whatever is written after.
constexpr char CLEAR_BLACK[] = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";

}  // namespace

PixelFrames::PixelFrames(GraphicsMode mode, int sixel_registers, bool synchronized_updates)
    : mode_(mode), synchronized_updates_(synchronized_updates), sixel_(sixel_registers) {}

void PixelFrames::place(int columns, int rows, PixelSize cell, PixelSize largest, int source_width,
                        int source_height, PixelAspect aspect) {
  const PixelArea area{columns, rows, cell.width, cell.height, largest.width, largest.height};
  PixelFit fit = fit_pixels(area, source_width, source_height, aspect);
  if (fit == fit_) return;
  fit_ = std::move(fit);
  cleared_ = false;
}

bool PixelFrames::frame(const base::Picture& picture, std::string& out) {
  out.clear();
  const bool clear = !cleared_;
  if (clear) {
    // Pixels outside the picture are never drawn, and a clear removes the
    // kitty placement too: both encoders start afresh on the cleared screen.
    sixel_.reset();
    kitty_.reset();
    cleared_ = true;
  }
  if (mode_ == GraphicsMode::Kitty) {
    kitty_.encode(picture, fit_, image_);
  } else {
    sixel_.encode(picture, fit_, image_);
  }
  if (!clear && image_.empty()) return false;
  if (synchronized_updates_) out += BEGIN_UPDATE;
  if (clear) out += CLEAR_BLACK;
  out += image_;
  if (synchronized_updates_) out += END_UPDATE;
  return clear;
}

}  // namespace platform::graphics
