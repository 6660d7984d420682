#include "formats/png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "base/output_file.h"

namespace formats {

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
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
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

// What a picture is made of, for the one encoding routine both kinds share.
struct Layout {
  std::uint32_t width;
  std::uint32_t height;
  int colour_type;
  const png_color* palette;  // 256 entries for an indexed picture, else null
  const std::uint8_t* rows;  // row y starts at rows + y * stride
  std::size_t stride;
};

// libpng's part. Nothing with a destructor lives in this frame, so the jump
// back from on_png_error skips no cleanup; `failure` holds the reason.
bool encode_into(const Layout& layout, PngBlocks* blocks, std::vector<std::uint8_t>& bytes,
                 PngFailure& failure) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning,
                                              blocks, take_block, give_back_block);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
  // Stated rather than left to libpng's defaults, measured on real files:
  // for indexed pictures no filter is smallest, and below level 6 the files
  // grow by a tenth or more while levels above it take longer for little.
  // Pictures in red, green and blue keep libpng's choice of filter for each
  // row, which suits smooth shades.
  if (layout.palette) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, layout.width, layout.height, 8, layout.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.palette) png_set_PLTE(png, info, layout.palette, 256);
  png_write_info(png, info);
  for (std::size_t row = 0; row < layout.height; ++row) png_write_row(png, layout.rows + row * layout.stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

base::Result<std::span<const std::uint8_t>> encode(const Layout& layout, PngBlocks* blocks,
                                                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  PngFailure failure{};
  if (!encode_into(layout, blocks, bytes, failure)) {
    bytes.clear();
    return base::fail(failure.message);
  }
  return std::span<const std::uint8_t>(bytes);
}

}  // namespace

PngWriter::PngWriter() : blocks_(std::make_unique<PngBlocks>()) {}

PngWriter::~PngWriter() = default;

base::Result<std::span<const std::uint8_t>> PngWriter::encode_indexed(const base::Picture& picture) {
  constexpr std::size_t ENTRIES = 256;
  png_color palette[ENTRIES];
  for (std::size_t entry = 0; entry < ENTRIES; ++entry) {
    palette[entry].red = static_cast<png_byte>(picture.palette[entry] >> 16);
    palette[entry].green = static_cast<png_byte>(picture.palette[entry] >> 8);
    palette[entry].blue = static_cast<png_byte>(picture.palette[entry]);
  }
  const Layout layout{picture.width, picture.height,  PNG_COLOR_TYPE_PALETTE,
                      palette,       picture.indices, picture.stride};
  return encode(layout, blocks_.get(), bytes_);
}

namespace {

// A picture of `bytes_per_pixel` bytes a pixel, rows one after another.
base::Result<Layout> packed_layout(std::uint32_t width, std::uint32_t height, std::size_t bytes_per_pixel,
                                   int colour_type, std::span<const std::uint8_t> pixels) {
  const std::size_t stride = static_cast<std::size_t>(width) * bytes_per_pixel;
  if (height != 0 && stride > std::numeric_limits<std::size_t>::max() / height) {
    return base::fail("the picture is too large");
  }
  if (pixels.size() != stride * height) {
    return base::fail("the picture has " + std::to_string(pixels.size()) + " bytes, not " +
                      std::to_string(stride * height));
  }
  return Layout{width, height, colour_type, nullptr, pixels.data(), stride};
}

}  // namespace

base::Result<std::span<const std::uint8_t>> PngWriter::encode_rgba(std::uint32_t width, std::uint32_t height,
                                                                   std::span<const std::uint8_t> rgba) {
  const base::Result<Layout> layout = packed_layout(width, height, 4, PNG_COLOR_TYPE_RGB_ALPHA, rgba);
  if (!layout) return layout.error();
  return encode(*layout, blocks_.get(), bytes_);
}

base::Result<std::span<const std::uint8_t>> PngWriter::encode_rgb(std::uint32_t width, std::uint32_t height,
                                                                  std::span<const std::uint8_t> rgb) {
  const base::Result<Layout> layout = packed_layout(width, height, 3, PNG_COLOR_TYPE_RGB, rgb);
  if (!layout) return layout.error();
  return encode(*layout, blocks_.get(), bytes_);
}

base::Status PngWriter::write_indexed(const std::string& path, const base::Picture& picture) {
  const base::Result<std::span<const std::uint8_t>> bytes = encode_indexed(picture);
  if (!bytes) return base::fail(path, bytes.error().what);
  base::Result<base::OutputFile> file = base::OutputFile::create(path);
  if (!file) return file.error();
  if (base::Status written = file->write(bytes->data(), bytes->size()); !written) return written;
  return file->commit();
}

base::Result<std::vector<std::uint8_t>> encode_png_indexed(const base::Picture& picture) {
  PngWriter writer;
  const base::Result<std::span<const std::uint8_t>> bytes = writer.encode_indexed(picture);
  if (!bytes) return bytes.error();
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> rgba) {
  PngWriter writer;
  const base::Result<std::span<const std::uint8_t>> bytes = writer.encode_rgba(width, height, rgba);
  if (!bytes) return bytes.error();
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace formats
