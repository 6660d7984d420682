// One palette of at most 256 colours for a whole animation of pictures in
// red, green and blue, chosen by libimagequant, and each picture put into it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"
#include "encode/chunk_coder.h"

namespace fli::encode {

class SharedPalette {
 public:
  // With `dither`, pictures are put into the palette with error diffusion;
  // without, each pixel takes its nearest colour, which keeps runs of equal
  // pixels runs and the file small.
  // Pictures are `width` x `height`; with `six_bit`, the palette is chosen
  // among colours that keep their look in the 6-bit values FLI stores.
  explicit SharedPalette(bool dither, std::uint32_t width = PICTURE_WIDTH,
                         std::uint32_t height = PICTURE_HEIGHT, bool six_bit = true);
  ~SharedPalette();
  SharedPalette(const SharedPalette&) = delete;
  SharedPalette& operator=(const SharedPalette&) = delete;

  // Counts the colours of a picture of red, green, blue and alpha (4 bytes a
  // pixel, alpha 255) of the size given.
  base::Status add(std::span<const std::uint8_t> rgba);
  // Chooses the palette from the colours of every picture added.
  base::Status choose();
  // The chosen palette; entries beyond the colours chosen are black.
  const base::Palette& palette() const { return palette_; }
  // A picture (as `add` takes it) in indices into the chosen palette.
  base::Status remap(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& indices);

 private:
  struct Quantizer;
  std::unique_ptr<Quantizer> quantizer_;
  base::Palette palette_{};
};

}  // namespace fli::encode
