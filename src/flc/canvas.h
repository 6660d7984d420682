// The FLC decoder's picture and the one set of operations that write it.
// Every run goes through span(), which cuts it to its line and the picture:
// nothing wraps into another line, and lines past the last are not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace flc {

class Canvas {
 public:
  // A picture of width x height indices, all 0. The caller has checked that
  // the size is one it may allocate.
  Canvas(std::uint32_t width, std::uint32_t height);

  void copy(std::uint64_t x, std::uint64_t y, const std::uint8_t* source, std::size_t n) {
    if (std::uint8_t* target = span(x, y, n)) std::memcpy(target, source, n);
  }

  void fill(std::uint64_t x, std::uint64_t y, std::uint8_t value, std::size_t n) {
    if (std::uint8_t* target = span(x, y, n)) std::memset(target, value, n);
  }

  // Row y, for a decoder that writes a line's runs itself and then calls
  // note_row_painted; null past the last row.
  std::uint8_t* row_for_writing(std::uint64_t y) {
    return y < height_ ? pixels_.get() + static_cast<std::size_t>(y) * width_ : nullptr;
  }
  // Just past the picture's last byte.
  const std::uint8_t* end_of_pixels() const {
    return pixels_.get() + static_cast<std::size_t>(width_) * height_;
  }
  // Columns [begin, end) of row y (below the height) written, `bytes` bytes
  // in all, as span() counts them.
  void note_row_painted(std::uint32_t row, std::uint32_t begin, std::uint32_t end, std::uint64_t bytes) {
    note_changed(begin, row, end);
    Painted& painted = painted_[row];
    if (painted.begin == painted.end) {
      painted_rows_.push_back(row);
      painted = {begin, end};
    } else {
      if (begin < painted.begin) painted.begin = begin;
      if (end > painted.end) painted.end = end;
    }
    painted_bytes_ += bytes;
  }

  // Bytes of the decoder's own, a row and SCRATCH_OVER more, for a copy of
  // a row (and what follows it) as it was before a line was painted.
  static constexpr std::size_t SCRATCH_OVER = 64;
  std::uint8_t* scratch_row() { return scratch_.get(); }

  // All index 0 again. Only the rows painted since the picture was last all
  // 0 are cleared, and only the span of each that was painted, so that a file
  // of many black chunks costs no more than the painting it undoes.
  void clear();

  // The rectangle written since the last call (x, y, width, height), all 0
  // when nothing was.
  void take_changed(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height);
  // All index 0, as new.
  void reset();

  const std::uint8_t* indices() const { return pixels_.get(); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t stride() const { return width_; }
  // Bytes written so far, clearing included.
  std::uint64_t painted_bytes() const { return painted_bytes_; }

 private:
  // Cuts the run of `n` pixels at (x, y) to the picture: returns where its
  // first pixel goes, with `n` set to the pixels that fit, or null when none
  // does. The pixels are counted as painted.
  std::uint8_t* span(std::uint64_t x, std::uint64_t y, std::size_t& n) {
    if (y >= height_ || x >= width_ || n == 0) return nullptr;
    const auto column = static_cast<std::uint32_t>(x);
    const auto row = static_cast<std::uint32_t>(y);
    if (n > width_ - column) n = width_ - column;
    const auto end = static_cast<std::uint32_t>(column + n);
    note_changed(column, row, end);
    Painted& painted = painted_[row];
    if (painted.begin == painted.end) {
      painted_rows_.push_back(row);
      painted = {column, end};
    } else {
      if (column < painted.begin) painted.begin = column;
      if (end > painted.end) painted.end = end;
    }
    painted_bytes_ += n;
    return pixels_.get() + static_cast<std::size_t>(row) * width_ + column;
  }

  void note_changed(std::uint32_t column, std::uint32_t row, std::uint32_t end) {
    if (row < changed_top_) changed_top_ = row;
    if (row >= changed_bottom_) changed_bottom_ = row + 1;
    if (column < changed_left_) changed_left_ = column;
    if (end > changed_right_) changed_right_ = end;
  }

  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  // The columns of a row painted since the picture was last all 0.
  struct Painted {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;  // empty when equal to begin
  };

  std::uint32_t width_;
  std::uint32_t height_;
  // From calloc: a large picture's pages stay untouched until painted.
  std::unique_ptr<std::uint8_t, Free> pixels_;
  std::vector<Painted> painted_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::vector<std::uint32_t> painted_rows_;
  std::uint64_t painted_bytes_ = 0;
  // Empty when top is past bottom.
  std::uint32_t changed_left_ = UINT32_MAX, changed_top_ = UINT32_MAX;
  std::uint32_t changed_right_ = 0, changed_bottom_ = 0;
};

}  // namespace flc
