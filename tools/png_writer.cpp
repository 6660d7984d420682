#include "png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "export/temporary_file.h"

namespace flitool {

// Memory libpng and zlib asked for, kept when they give it back so that the
// next picture, which asks for the same sizes, is served without the system.
struct PngBlocks {
  struct Block {
    std::size_t size_bytes;
    void* memory;
    bool in_use;
  };
  // Reserved at once, so that keeping a block never allocates inside libpng;
  // a block beyond these is the system's alone.
  static constexpr std::size_t MAX_KEPT = 64;
  std::vector<Block> kept;

  PngBlocks() { kept.reserve(MAX_KEPT); }
  ~PngBlocks() {
    for (const Block& block : kept) std::free(block.memory);
  }
  PngBlocks(const PngBlocks&) = delete;
  PngBlocks& operator=(const PngBlocks&) = delete;

  void* take(std::size_t size_bytes) {
    for (Block& block : kept) {
      if (!block.in_use && block.size_bytes == size_bytes) {
        block.in_use = true;
        return block.memory;
      }
    }
    void* memory = std::malloc(size_bytes);
    if (memory && kept.size() < MAX_KEPT) kept.push_back({size_bytes, memory, true});
    return memory;
  }

  void give_back(void* memory) {
    for (Block& block : kept) {
      if (block.memory == memory) {
        block.in_use = false;
        return;
      }
    }
    std::free(memory);
  }
};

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

png_voidp take_block(png_structp png, png_alloc_size_t size_bytes) {
  return static_cast<PngBlocks*>(png_get_mem_ptr(png))->take(size_bytes);
}

void give_back_block(png_structp png, png_voidp memory) {
  if (memory) static_cast<PngBlocks*>(png_get_mem_ptr(png))->give_back(memory);
}

// The file is assembled in memory and written with one call: libpng hands
// over each chunk's header, data and check value on their own.
void append_bytes(png_structp png, png_bytep bytes, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    out->insert(out->end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  // Outside the handler: libpng leaves by a jump, which no exception may cross.
  if (!appended) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

// Writes all of `bytes` to `fd`; false with errno set when the system takes
// less (a full disk, a file too large).
bool write_all(int fd, const unsigned char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

PngWriter::PngWriter() : blocks_(std::make_unique<PngBlocks>()) {}

PngWriter::~PngWriter() = default;

const std::vector<unsigned char>& PngWriter::encode(const pictures::Picture& picture, std::string& error) {
  bytes_.clear();
  constexpr std::size_t ENTRIES = 256;
  png_color palette[ENTRIES];
  for (std::size_t entry = 0; entry < ENTRIES; ++entry) {
    palette[entry].red = static_cast<png_byte>(picture.palette[entry] >> 16);
    palette[entry].green = static_cast<png_byte>(picture.palette[entry] >> 8);
    palette[entry].blue = static_cast<png_byte>(picture.palette[entry]);
  }

  // Nothing with a destructor lives from here to the end of the encoding, so
  // the jump back from on_png_error skips no cleanup.
  PngFailure failure{};
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning,
                                              blocks_.get(), take_block, give_back_block);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return bytes_;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    bytes_.clear();
    error = failure.message;
    return bytes_;
  }
  png_set_write_fn(png, &bytes_, append_bytes, flush_nothing);
  // Stated rather than left to libpng's defaults, measured on real files:
  // for indexed pictures no filter is smallest, and below level 6 the files
  // grow by a tenth or more while levels above it take longer for little.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(ENTRIES));
  png_write_info(png, info);
  for (std::size_t row = 0; row < picture.height; ++row) {
    png_write_row(png, picture.indices + row * picture.stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes_;
}

std::string PngWriter::write_temporary(const std::string& path, const pictures::Picture& picture,
                                       std::string& temporary) {
  std::string error;
  const std::vector<unsigned char>& bytes = encode(picture, error);
  if (bytes.empty()) return error;
  const int fd = exporter::create_temporary_beside(path, temporary);
  if (fd < 0) return std::strerror(errno);
  // The descriptor's close is checked too: some file systems report a full
  // disk only there.
  const bool written = write_all(fd, bytes.data(), bytes.size());
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int reason = written ? errno : write_error;
    std::remove(temporary.c_str());
    return std::strerror(reason);
  }
  return {};
}

}  // namespace flitool
