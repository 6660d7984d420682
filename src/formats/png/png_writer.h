// Pictures as PNG: indexed pictures with their palette, and red, green, blue
// and alpha pictures, into bytes in memory or into a file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"
#include "formats/byte_sink.h"

namespace formats {

// Memory kept from one picture to the next (png_writer.cpp).
struct PngBlocks;

// Makes PNGs one after another. The memory libpng and zlib ask for is kept
// from one picture to the next: a new compressor state for every picture
// costs more than compressing a small picture does. One writer is used by
// one thread at a time.
class PngWriter {
 public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The PNG of `picture`: width x height, 8-bit indexed colour, the
  // picture's 256 colours as its palette and its indices unchanged as the
  // pixel values. The bytes are valid until the next call.
  base::Result<std::span<const std::uint8_t>> encode_indexed(const base::Picture& picture);

  // The PNG of `width` x `height` pixels of red, green, blue and alpha, 8
  // bits each, rows one after another in `rgba`. The bytes are valid until
  // the next call.
  base::Result<std::span<const std::uint8_t>> encode_rgba(std::uint32_t width, std::uint32_t height,
                                                          std::span<const std::uint8_t> rgba);

  // The same for pixels of red, green and blue, 3 bytes a pixel, with no
  // alpha: pictures that are opaque throughout.
  base::Result<std::span<const std::uint8_t>> encode_rgb(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> rgb);

  // The PNG of `picture` written to the output `path` (base::OutputFile: it
  // takes its name only when complete).
  base::Status write_indexed(const std::string& path, const base::Picture& picture);

 private:
  std::unique_ptr<PngBlocks> blocks_;
  std::vector<std::uint8_t> bytes_;
};

// What a PNG written row by row is: 8-bit indexed with `palette` (1 to 256
// colours as 0xRRGGBB) when it is given, else red, green, blue and alpha.
// `alphas` are the first palette entries' opacities (a tRNS chunk), when any
// entry is not opaque.
struct PngShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> alphas;
};

// A PNG too large to hold, written into a sink a band of rows at a time, so
// that only the band and the compressor's state are in memory.
class PngRowWriter {
 public:
  PngRowWriter();
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Writes the header and the palette.
  base::Status start(const PngShape& shape, ByteSink sink);
  // The next `count` rows, `stride` bytes apart: width bytes a row when
  // indexed, else 4 x width.
  base::Status rows(const std::uint8_t* first, std::uint32_t count, std::size_t stride);
  // After the last row: the end of the file.
  base::Status finish();
  // Of the PNG so far, handed to the sink.
  std::uint64_t bytes_written() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// One picture's PNG, with a writer of its own.
base::Result<std::vector<std::uint8_t>> encode_png_indexed(const base::Picture& picture);
base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> rgba);

}  // namespace formats
