// Apart from the reading, so that what has no reader of its own (the C
// library) can take it alone: the shape and size of a file's pictures.
#include "base/vga.h"
#include "fli/format.h"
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
  const ShownSize size = shown_size(header);
  if (size.width == fli::PICTURE_WIDTH && size.height == fli::PICTURE_HEIGHT) return base::VGA_PIXEL_ASPECT;
  return {1, 1};
}

ShownSize shown_size(const HeaderFacts& header) {
  if (header.variant == Variant::Fli) return {fli::PICTURE_WIDTH, fli::PICTURE_HEIGHT};
  return {header.width, header.height};
}

}  // namespace pictures
