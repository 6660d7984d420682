/*
 * Decodes a PNG into a Png through one libpng routine, whether the bytes come from an open file or
 * from a span in memory. A libpng error jumps back into that routine, which then returns false, so
 * callers learn of failure through `read` alone.
 */
#include "png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct Memory {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* memory = static_cast<Memory*>(png_get_io_ptr(png));
  // `at` never passes the size, so the subtraction cannot wrap: with 10 bytes and `at` 8, asking
  // for 3 fails. png_error does not return.
  if (memory->bytes.size() - memory->at < length) png_error(png, "the bytes end early");
  std::memcpy(data, memory->bytes.data() + memory->at, length);
  memory->at += length;
}

// libpng's part, in a frame of its own: nothing here needs cleanup when
// libpng jumps back on an error. Reads from `file`, or else from `memory`.
bool read_png_into(std::FILE* file, Memory* memory, Png* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Zero on the first pass, nonzero when an error jumps here; fields of `out` filled by then keep
  // their values.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (file) {
    png_init_io(png, file);
  } else {
    png_set_read_fn(png, memory, read_memory);
  }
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
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr))
    out->alphas.assign(alphas, alphas + alpha_count);
  // Rows take whole bytes: 5 pixels of 4 bits need 3.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  out->pixels.resize(row_bytes * out->height);
  for (std::uint32_t row = 0; row < out->height; ++row) {
    png_read_row(png, out->pixels.data() + row * row_bytes, nullptr);
  }
  // Reads through the closing chunk, which lets `at` reach the end of the span.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png read_png(const std::string& path) {
  Png png;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    png.read = read_png_into(file, nullptr, &png);
    std::fclose(file);
  }
  return png;
}

Png read_png_bytes(std::span<const std::uint8_t> bytes) {
  Png png;
  Memory memory{bytes, 0};
  // Bytes left over after the PNG count as failure, though the other fields stay filled.
  png.read = read_png_into(nullptr, &memory, &png) && memory.at == bytes.size();
  return png;
}
