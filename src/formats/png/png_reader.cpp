#include "formats/png/png_reader.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace formats {
namespace {

// libpng reports errors through callbacks that must not return; the reason
// is kept here for the caller before the jump back.
struct Reading {
  std::FILE* file;
  char reason[256];
  std::vector<png_bytep> rows;
  bool failed = false;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
  std::snprintf(reading->reason, sizeof reading->reason, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, reading->file) != length) {
    png_error(png, std::ferror(reading->file) ? std::strerror(errno) : "the file ends early");
  }
}

// Alpha over black, rounded: what the picture shows on an empty screen.
void resolve_alpha(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned alpha = rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    rgba[i + 3] = 255;
  }
}

// libpng's part. Nothing with a destructor lives in this frame, so the jump
// back from on_png_error skips no cleanup: what is allocated belongs to the
// caller. A failure leaves its reason in `reading`.
void read_into(Reading& reading, PngPicture& picture, std::uint32_t width, std::uint32_t height,
               bool with_pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(reading.reason, sizeof reading.reason, "out of memory");
    reading.failed = true;
    return;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    reading.failed = true;
    return;
  }
  png_set_read_fn(png, &reading, read_bytes);
  png_read_info(png, info);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  picture.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (!with_pixels || picture.width != width || picture.height != height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    picture.palette.clear();
    for (int i = 0; i < count; ++i) {
      picture.palette.insert(picture.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
    }
    png_set_packing(png);  // 1, 2 and 4-bit indices to one byte each
  } else {
    png_set_scale_16(png);
    png_set_expand(png);  // grey below 8 bits, and transparency chunks to alpha
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  picture.pixels.resize(row_bytes * height);
  reading.rows.resize(height);
  for (std::size_t y = 0; y < height; ++y) reading.rows[y] = picture.pixels.data() + y * row_bytes;
  png_read_image(png, reading.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!picture.indexed) resolve_alpha(picture.pixels);
}

}  // namespace

base::Result<PngPicture> read_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                                  bool with_pixels) {
  PngPicture picture;
  Reading reading{std::fopen(path.c_str(), "rb"), {}, {}, false};
  if (!reading.file) return base::unreadable(path, base::system_reason(errno));
  png_byte signature[8] = {};
  const std::size_t got = std::fread(signature, 1, sizeof signature, reading.file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    const bool unread = std::ferror(reading.file) != 0;
    const int reason = errno;
    std::fclose(reading.file);
    if (unread) return base::unreadable(path, base::system_reason(reason));
    return base::fault(path, "not a PNG file");
  }
  std::rewind(reading.file);
  read_into(reading, picture, width, height, with_pixels);
  std::fclose(reading.file);
  // What libpng refuses is a fault in the file's content.
  if (reading.failed) return base::fault(path, reading.reason);
  return picture;
}

}  // namespace formats
