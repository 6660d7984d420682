#include "png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// libpng's part, in a frame of its own: nothing here needs cleanup when
// libpng jumps back on an error.
bool read_png_into(std::FILE* file, Png* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries)) {
    for (int i = 0; i < entries; ++i) {
      out->palette.insert(out->palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    }
  }
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
  for (std::uint32_t row = 0; row < out->height; ++row) {
    png_read_row(png, out->pixels.data() + row * out->width, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png read_png(const std::string& path) {
  Png png;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    png.read = read_png_into(file, &png);
    std::fclose(file);
  }
  return png;
}
