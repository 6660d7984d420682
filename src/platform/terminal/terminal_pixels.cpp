#include "platform/terminal/terminal_pixels.h"

#include "platform/terminal/sequences.h"

namespace platform::graphics {
namespace {

using sequences::BEGIN_UPDATE;
using sequences::END_UPDATE;
// The border around the picture is black, as with half blocks.
constexpr const char* CLEAR_BLACK = sequences::CLEAR_BLACK_AROUND_PIXELS;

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
