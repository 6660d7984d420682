#include "flc/canvas.h"

#include <new>

namespace flc {

Canvas::Canvas(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width) * height, 1))),
      painted_(height) {
  if (!pixels_) throw std::bad_alloc();
}

void Canvas::clear() {
  for (const std::uint32_t row : painted_rows_) {
    Painted& painted = painted_[row];
    std::memset(pixels_.get() + static_cast<std::size_t>(row) * width_ + painted.begin, 0,
                painted.end - painted.begin);
    painted_bytes_ += painted.end - painted.begin;
    painted = {};
  }
  painted_rows_.clear();
}

}  // namespace flc
