// Apart from the reading, so that what has no reader of its own (the C
// library) can take it alone.
#include "pictures/pictures.h"

namespace pictures {

base::PixelAspect pixel_aspect(const HeaderFacts& header) {
  constexpr int LONGEST_ASPECT = 8;
  const int dx = header.aspect_dx;
  const int dy = header.aspect_dy;
  // aspect_dx pixels across are as long as aspect_dy down: a pixel is dy wide
  // for dx tall.
  if (header.variant == Variant::Flc && dx > 0 && dy > 0 && dx <= dy * LONGEST_ASPECT &&
      dy <= dx * LONGEST_ASPECT) {
    return {dy, dx};
  }
  if (header.variant == Variant::Fli || (header.width == 320 && header.height == 200)) return {5, 6};
  return {1, 1};
}

}  // namespace pictures
