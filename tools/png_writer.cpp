#include "png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "export/temporary_file.h"

namespace flitool {
namespace {

// libpng reports errors through a callback that must not return; the message
// is kept here for the caller before the jump back.
struct PngFailure {
  char message[256];
  int write_errno;  // the system's reason when a write failed, otherwise 0
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// libpng's own writer says only "Write Error"; this one keeps the system's
// reason (a full disk, a file too large) for the message.
void write_bytes(png_structp png, png_bytep bytes, png_size_t length) {
  if (std::fwrite(bytes, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length) {
    static_cast<PngFailure*>(png_get_error_ptr(png))->write_errno = errno;
    png_error(png, "Write Error");
  }
}

// A new, hidden file beside `path`, open for writing; its name is left in
// `temporary`. Null with errno set when it cannot be made.
std::FILE* open_temporary_beside(const std::string& path, std::string& temporary) {
  const int fd = exporter::create_temporary_beside(path, temporary);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    std::remove(temporary.c_str());
    errno = error;
  }
  return file;
}

void discard(std::FILE* file, const std::string& temporary) {
  std::fclose(file);
  std::remove(temporary.c_str());
}

}  // namespace

std::string write_indexed_png(const std::string& path, const pictures::Picture& picture) {
  // Written under a temporary name and renamed once complete, so that a
  // picture that cannot be written whole leaves nothing under `path`.
  std::string temporary;
  // Volatile: it is read again after libpng's jump back on an error.
  std::FILE* volatile const file = open_temporary_beside(path, temporary);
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
    discard(file, temporary);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    discard(file, temporary);
    return failure.write_errno != 0 ? std::strerror(failure.write_errno) : failure.message;
  }
  png_set_write_fn(png, file, write_bytes, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(ENTRIES));
  png_write_info(png, info);
  for (std::size_t row = 0; row < picture.height; ++row) {
    png_write_row(png, picture.indices + row * picture.stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // What stdio still held is written here, where a full disk shows too.
  if (std::fclose(file) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    return std::strerror(error);
  }
  return {};
}

}  // namespace flitool
