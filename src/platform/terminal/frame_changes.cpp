/*
 * Finds the pixels whose colour changed by looking each one up in the kept indices and palette and
 * in the new ones. Without a kept frame of the same size it copies the indices and reports the
 * whole picture. The old palette is replaced only after the row loop, which still reads it.
 */
#include "platform/terminal/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace platform::graphics {

bool FrameChanges::compare(const base::Picture& picture) {
  const std::size_t width = picture.width;
  // Tested before the stored size is overwritten below.
  const bool was_known = known_ && picture.width == width_ && picture.height == height_;
  width_ = picture.width;
  height_ = picture.height;
  indices_.resize(width * picture.height);
  changed_rows_.assign(picture.height, was_known ? 0 : 1);
  const bool same_palette = was_known && std::memcmp(palette_.data(), picture.palette,
                                                     sizeof(std::uint32_t) * palette_.size()) == 0;

  int first_x = static_cast<int>(width);
  int end_x = 0;
  int first_y = static_cast<int>(picture.height);
  int end_y = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.row(y);
    std::uint8_t* kept = indices_.data() + y * width;
    if (!was_known) {
      std::memcpy(kept, row, width);
      continue;
    }
    if (same_palette && std::memcmp(kept, row, width) == 0) continue;
    // Two indices may hold one colour: what counts is the colour shown.
    int first = -1;
    int last = -1;
    for (std::size_t x = 0; x < width; ++x) {
      if (picture.palette[row[x]] != palette_[kept[x]]) {
        if (first < 0) first = static_cast<int>(x);
        last = static_cast<int>(x);
      }
    }
    // Copied even when no colour differs: the next call looks these indices up in the palette
    // stored below, where old ones could mean other colours.
    std::memcpy(kept, row, width);
    if (first < 0) continue;
    changed_rows_[y] = 1;
    first_x = std::min(first_x, first);
    // Ends are exclusive: changes at x 3 and 7 give 3 and 8, a width of 5.
    end_x = std::max(end_x, last + 1);
    first_y = std::min(first_y, static_cast<int>(y));
    end_y = static_cast<int>(y) + 1;
  }
  palette_changed_ = !same_palette;
  std::memcpy(palette_.data(), picture.palette, sizeof(std::uint32_t) * palette_.size());
  known_ = true;
  if (!was_known) {
    changed_rect_ = {0, 0, static_cast<int>(picture.width), static_cast<int>(picture.height)};
  } else if (end_y > first_y) {
    changed_rect_ = {first_x, first_y, end_x - first_x, end_y - first_y};
  } else {
    changed_rect_ = {};
  }
  return was_known;
}

}  // namespace platform::graphics
