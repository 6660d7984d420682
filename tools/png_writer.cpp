#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace flitool {
namespace {

// libpng reports errors through a callback that must not return; the message
// is kept here for the caller before the jump back.
struct PngFailure {
  char message[256];
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

std::string write_indexed_png(const std::string& path, const pictures::Picture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);

  constexpr std::size_t ENTRIES = 256;
  png_color palette[ENTRIES];
  for (std::size_t entry = 0; entry < ENTRIES; ++entry) {
    palette[entry].red = static_cast<png_byte>(picture.palette[entry] >> 16);
    palette[entry].green = static_cast<png_byte>(picture.palette[entry] >> 8);
    palette[entry].blue = static_cast<png_byte>(picture.palette[entry]);
  }

  // Nothing with a destructor lives from here to the end of the writing, so
  // the jump back from on_png_error skips no cleanup.
  PngFailure failure{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return failure.message;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(ENTRIES));
  png_write_info(png, info);
  for (std::size_t row = 0; row < picture.height; ++row) {
    png_write_row(png, picture.indices + row * picture.stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace flitool
