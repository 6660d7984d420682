/*
 * Allocates the picture and returns it to index 0 by visiting just the rows listed as painted.
 * Clearing counts as writing: it widens the changed rectangle and adds to the painted bytes.
 */
#include "flc/canvas.h"

#include <new>

namespace flc {

Canvas::Canvas(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width) * height, 1))),
      painted_(height),
      scratch_(std::make_unique<std::uint8_t[]>(width + SCRATCH_OVER)) {
  if (!pixels_) throw std::bad_alloc();
  // Each row is listed at most once: noting a row never allocates, so that
  // it can be done as a fault unwinds.
  painted_rows_.reserve(height);
}

void Canvas::clear() {
  for (const std::uint32_t row : painted_rows_) {
    Painted& painted = painted_[row];
    std::memset(pixels_.get() + static_cast<std::size_t>(row) * width_ + painted.begin, 0,
                painted.end - painted.begin);
    painted_bytes_ += painted.end - painted.begin;
    note_changed(painted.begin, row, painted.end);
    // An empty span makes the next write list the row again, which keeps each row listed at most
    // once.
    painted = {};
  }
  painted_rows_.clear();
}

void Canvas::take_changed(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) {
  if (changed_top_ >= changed_bottom_) {
    x = y = width = height = 0;
  } else {
    x = changed_left_;
    y = changed_top_;
    width = changed_right_ - changed_left_;
    height = changed_bottom_ - changed_top_;
  }
  // These extremes mean empty, and the first write replaces all four.
  changed_left_ = changed_top_ = UINT32_MAX;
  changed_right_ = changed_bottom_ = 0;
}

void Canvas::reset() {
  clear();
  // Zeroed after clear(), which adds to this count.
  painted_bytes_ = 0;
}

}  // namespace flc
