#include "formats/png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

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

struct PngRowWriter::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngFailure failure{};
  ByteSink sink;
  base::Status sink_status;  // the sink's first failure, which libpng only sees as an error
  // libpng hands over a few bytes at a time (each chunk's header, its data,
  // its check value): they go to the sink in larger pieces.
  std::vector<std::uint8_t> pending;
  std::uint64_t written_bytes = 0;
  bool broken = false;

  static constexpr std::size_t PENDING_BYTES = 1 << 16;

  ~State() {
    if (png) png_destroy_write_struct(&png, &info);
  }

  bool flush_pending() {
    if (pending.empty() || !sink_status) return static_cast<bool>(sink_status);
    sink_status = sink(pending);
    written_bytes += pending.size();
    pending.clear();
    return static_cast<bool>(sink_status);
  }

  bool take(const std::uint8_t* bytes, std::size_t length) {
    try {
      pending.insert(pending.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      sink_status = base::fail("out of memory");
      return false;
    }
    return pending.size() < PENDING_BYTES || flush_pending();
  }

  base::Status failed() {
    broken = true;
    if (!sink_status) return sink_status;
    return base::fail(failure.message);
  }
};

namespace {

void to_row_sink(png_structp png, png_bytep bytes, png_size_t length) {
  auto* state = static_cast<PngRowWriter::State*>(png_get_io_ptr(png));
  // Outside the sink's call: libpng leaves by a jump, which must skip no
  // cleanup.
  if (!state->take(bytes, length)) png_error(png, "the output cannot be written");
}

void flush_row_sink(png_structp) {}

// libpng's parts, each in a frame with nothing to clean up when libpng jumps
// back on an error.
bool start_rows(PngRowWriter::State& s, std::uint32_t width, std::uint32_t height, const png_color* palette,
                int entries, const png_byte* alphas, int alpha_count) {
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.failure, on_png_error, on_png_warning);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  if (!s.info) {
    std::snprintf(s.failure.message, sizeof s.failure.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &s, to_row_sink, flush_row_sink);
  // As the pictures above: no filter for indexed rows, level 6.
  if (palette) png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(s.png, 6);
  png_set_IHDR(s.png, s.info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(s.png, s.info, palette, entries);
  if (alpha_count > 0) png_set_tRNS(s.png, s.info, alphas, alpha_count, nullptr);
  png_write_info(s.png, s.info);
  return true;
}

bool write_rows(PngRowWriter::State& s, const std::uint8_t* first, std::uint32_t count, std::size_t stride) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  for (std::uint32_t row = 0; row < count; ++row) png_write_row(s.png, first + row * stride);
  return true;
}

bool end_rows(PngRowWriter::State& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

PngRowWriter::PngRowWriter() : state_(std::make_unique<State>()) {}
PngRowWriter::~PngRowWriter() = default;

std::uint64_t PngRowWriter::bytes_written() const { return state_->written_bytes; }

base::Status PngRowWriter::start(const PngShape& shape, ByteSink sink) {
  State& s = *state_;
  if (s.png || s.broken) return base::fail("the PNG is already started");
  if (shape.palette.size() > 256 || shape.alphas.size() > shape.palette.size() ||
      (!shape.alphas.empty() && shape.palette.empty())) {
    return base::fail("the PNG's palette has the wrong size");
  }
  s.sink = std::move(sink);
  png_color palette[256];
  for (std::size_t entry = 0; entry < shape.palette.size(); ++entry) {
    palette[entry].red = static_cast<png_byte>(shape.palette[entry] >> 16);
    palette[entry].green = static_cast<png_byte>(shape.palette[entry] >> 8);
    palette[entry].blue = static_cast<png_byte>(shape.palette[entry]);
  }
  if (!start_rows(s, shape.width, shape.height, shape.palette.empty() ? nullptr : palette,
                  static_cast<int>(shape.palette.size()), shape.alphas.data(),
                  static_cast<int>(shape.alphas.size()))) {
    return s.failed();
  }
  return {};
}

base::Status PngRowWriter::rows(const std::uint8_t* first, std::uint32_t count, std::size_t stride) {
  State& s = *state_;
  if (!s.png || s.broken) return base::fail("the PNG is not started");
  if (!write_rows(s, first, count, stride)) return s.failed();
  return {};
}

base::Status PngRowWriter::finish() {
  State& s = *state_;
  if (!s.png || s.broken) return base::fail("the PNG is not started");
  if (!end_rows(s) || !s.flush_pending()) return s.failed();
  return {};
}

}  // namespace formats
