#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/machine/video.h"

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

std::string write_indexed_png(const std::string& path, const std::uint8_t* display_memory,
                              const std::uint32_t* colours) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);

  png_color palette[platform::DAC_ENTRIES];
  for (std::size_t entry = 0; entry < platform::DAC_ENTRIES; ++entry) {
    palette[entry].red = static_cast<png_byte>(colours[entry] >> 16);
    palette[entry].green = static_cast<png_byte>(colours[entry] >> 8);
    palette[entry].blue = static_cast<png_byte>(colours[entry]);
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
  png_set_IHDR(png, info, platform::SCREEN_WIDTH, platform::SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(platform::DAC_ENTRIES));
  png_write_info(png, info);
  for (std::size_t row = 0; row < platform::SCREEN_HEIGHT; ++row) {
    png_write_row(png, display_memory + row * platform::SCREEN_WIDTH);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace flitool
