/*
 * Wraps libimagequant so that many pictures are counted into one histogram, one palette is drawn
 * from it, and pictures are then mapped to that palette. Calls go in that order: add for each
 * picture, choose, then palette and remap. Quantizer holds the library's handles between calls. A
 * constructor cannot return a Status, so a handle it failed to create is reported by the next add
 * or choose.
 */
#include "encode/shared_palette.h"

#include <libimagequant.h>

namespace fli::encode {
namespace {

// LIQ_OK becomes success, so callers can return a library code through this directly.
base::Status reason(liq_error error) {
  switch (error) {
    case LIQ_OK:
      return {};
    case LIQ_OUT_OF_MEMORY:
      return base::fail("out of memory choosing a palette");
    case LIQ_QUALITY_TOO_LOW:
      return base::fail("no palette of 256 colours is good enough");
    default:
      return base::fail("the palette could not be chosen (libimagequant error " +
                        std::to_string(static_cast<int>(error)) + ")");
  }
}

}  // namespace

struct SharedPalette::Quantizer {
  // Declared before the histogram, whose initializer uses it.
  liq_attr* attributes = liq_attr_create();
  liq_histogram* histogram = attributes ? liq_histogram_create(attributes) : nullptr;
  liq_result* result = nullptr;
  bool dither = false;
  std::uint32_t width = 0, height = 0;

  ~Quantizer() {
    if (result) liq_result_destroy(result);
    if (histogram) liq_histogram_destroy(histogram);
    if (attributes) liq_attr_destroy(attributes);
  }

  // An image over `rgba`, which must outlive it; null when out of memory.
  liq_image* image(std::span<const std::uint8_t> rgba) const {
    // The library gets a bare pointer, so the length is checked here: 320 x 200 needs exactly
    // 256000 bytes.
    if (!attributes || rgba.size() != std::size_t{width} * height * 4) return nullptr;
    return liq_image_create_rgba(attributes, rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                 0);
  }
};

SharedPalette::SharedPalette(bool dither, std::uint32_t width, std::uint32_t height, bool six_bit)
    : quantizer_(std::make_unique<Quantizer>()) {
  quantizer_->dither = dither;
  quantizer_->width = width;
  quantizer_->height = height;
  if (quantizer_->attributes) {
    // The two low bits of each 8-bit value are lost in an FLI file: the
    // palette is chosen among colours that survive that.
    if (six_bit) liq_set_min_posterization(quantizer_->attributes, 2);
    // Keeps each index within one byte.
    liq_set_max_colors(quantizer_->attributes, static_cast<int>(PALETTE_ENTRIES));
  }
}

SharedPalette::~SharedPalette() = default;

base::Status SharedPalette::add(std::span<const std::uint8_t> rgba) {
  if (!quantizer_->histogram) return reason(LIQ_OUT_OF_MEMORY);
  liq_image* image = quantizer_->image(rgba);
  if (!image) return reason(LIQ_OUT_OF_MEMORY);
  const liq_error error = liq_histogram_add_image(quantizer_->histogram, quantizer_->attributes, image);
  // The histogram keeps the counts, so the image is released whether or not adding worked.
  liq_image_destroy(image);
  return reason(error);
}

base::Status SharedPalette::choose() {
  if (!quantizer_->histogram) return reason(LIQ_OUT_OF_MEMORY);
  const liq_error error =
      liq_histogram_quantize(quantizer_->histogram, quantizer_->attributes, &quantizer_->result);
  if (error != LIQ_OK) return reason(error);
  // 1 is full error diffusion, 0 none.
  liq_set_dithering_level(quantizer_->result, quantizer_->dither ? 1.0f : 0.0f);
  // Taken once, before any picture is put into it: every picture of the
  // animation then shares exactly this palette.
  const liq_palette* chosen = liq_get_palette(quantizer_->result);
  palette_.fill(0xFF000000u);
  for (unsigned i = 0; i < chosen->count && i < PALETTE_ENTRIES; ++i) {
    const liq_color& c = chosen->entries[i];
    // Packed as opaque 0xFFRRGGBB: red 18, green 52, blue 86 gives 0xFF123456.
    palette_[i] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  return {};
}

base::Status SharedPalette::remap(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& indices) {
  // The result exists only after choose has succeeded.
  if (!quantizer_->result) return base::fail("no palette has been chosen");
  liq_image* image = quantizer_->image(rgba);
  if (!image) return reason(LIQ_OUT_OF_MEMORY);
  // Sized beforehand, one byte a pixel, because the library writes into this buffer and refuses
  // one that is too small.
  indices.resize(std::size_t{quantizer_->width} * quantizer_->height);
  const liq_error error = liq_write_remapped_image(quantizer_->result, image, indices.data(), indices.size());
  liq_image_destroy(image);
  return reason(error);
}

}  // namespace fli::encode
