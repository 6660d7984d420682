// The thumbnail's test for a picture of a single colour, frame after frame,
// with work in proportion to what changed. A record with no chunk leaves the
// picture as it was, and one whose chunks only set colours leaves its
// indices: the indices a picture uses are kept, so such a frame is tested
// through them and its palette alone. Only a record that paints has its
// pixels looked at again.
#pragma once

#include <array>
#include <cstdint>

#include "base/picture.h"
#include "pictures/pictures.h"

namespace exporter {

class OneColourWatch {
 public:
  // The variant decides how chunk types are read (FLI's by their low byte).
  explicit OneColourWatch(pictures::Variant variant = pictures::Variant::Flc) : variant_(variant) {}

  // Whether `picture`, the picture after the frame record `record`, shows a
  // single colour (indices may differ where the palette repeats a colour).
  // Takes every frame record of one reading, in order.
  bool single_colour(const pictures::RecordFacts& record, const base::Picture& picture);

  // Pixels looked at so far.
  std::uint64_t pixels_examined() const { return pixels_examined_; }

 private:
  bool paints(const pictures::RecordFacts& record) const;
  // Looks at every pixel, noting the indices used, until one shows another
  // colour than the first.
  bool scan(const base::Picture& picture);
  bool used_share_a_colour(const std::uint32_t* palette) const;

  pictures::Variant variant_;
  // Every index the picture holds, when `known_`.
  std::array<bool, 256> used_{};
  bool known_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint64_t pixels_examined_ = 0;
};

}  // namespace exporter
