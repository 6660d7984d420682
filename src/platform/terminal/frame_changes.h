// What changed between two frames an encoder sends: the source pixels whose
// colour differs (not only their index, since a palette change recolours
// pixels whose index stays). The graphics encoders keep one each, so that a
// frame sends only what the terminal does not show already.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture.h"
#include "platform/terminal/pixel_fit.h"

namespace platform::graphics {

class FrameChanges {
 public:
  // Forgets the previous frame: the next comparison finds everything changed.
  void reset() { known_ = false; }

  // Compares `picture` with the previous frame and keeps it as the previous
  // one for the next call. False when there was no previous frame of the same
  // size, which leaves every row counted as changed. One pass over the
  // pixels, and less where rows and palette are the same.
  bool compare(const base::Picture& picture);

  // One flag per source row: 1 where some pixel of it changed colour.
  const std::vector<std::uint8_t>& changed_rows() const { return changed_rows_; }
  // The smallest rectangle holding every changed pixel; empty when none changed.
  SourceRect changed_rect() const { return changed_rect_; }
  // Whether the last comparison met a palette other than the one before.
  bool palette_changed() const { return palette_changed_; }

 private:
  bool known_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> indices_;
  base::Palette palette_{};
  std::vector<std::uint8_t> changed_rows_;
  SourceRect changed_rect_;
  bool palette_changed_ = true;
};

}  // namespace platform::graphics
