// Animated PNG, framed here: libpng writes no animation, so each frame's
// rows are filtered and deflated with zlib and put in chunks of our own
// (acTL, fcTL, IDAT for the first frame so that a reader that knows no
// animation shows it, fdAT for the rest), each with its CRC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/picture.h"
#include "base/result.h"

namespace formats::apng {

// A frame's delay is a fraction of two 16-bit fields.
constexpr std::int64_t MAX_DELAY_FIELD = 65535;

enum class Dispose : std::uint8_t { None = 0, Background = 1, Previous = 2 };
enum class Blend : std::uint8_t { Source = 0, Over = 1 };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Indexed with this palette (up to 256 colours, 0xFFRRGGBB), else red,
  // green and blue, 3 bytes a pixel.
  std::optional<std::vector<std::uint32_t>> palette;
  std::uint32_t frames = 0;  // fcTL chunks to come
  std::uint32_t plays = 0;   // 0: loops for ever
};

struct FrameControl {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::uint16_t delay_num = 0;
  std::uint16_t delay_den = 1000;
  Dispose dispose = Dispose::None;
  Blend blend = Blend::Source;
};

// A delay of `ms` milliseconds as fcTL fields: in milliseconds, else in a
// coarser unit that holds it exactly; nothing when none does.
std::optional<std::pair<std::uint16_t, std::uint16_t>> delay_fields(std::int64_t ms);

// `pixels` (width x height, rows one after another, `bytes_per_pixel` 1 or 3)
// filtered and deflated: the zlib stream of one frame's image data.
base::Result<std::vector<std::uint8_t>> compress_image(std::span<const std::uint8_t> pixels,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t bytes_per_pixel);

// Builds the file in memory: the header's chunks at once, then each frame.
class Writer {
 public:
  explicit Writer(const Header& header);

  // The next frame, its image data as compress_image gives it. The first
  // covers the whole picture.
  void add_frame(const FrameControl& control, std::span<const std::uint8_t> compressed);

  // The whole file, ended.
  std::vector<std::uint8_t> finish();

 private:
  void chunk(const char type[4], std::span<const std::uint8_t> data);

  std::vector<std::uint8_t> bytes_;
  std::uint32_t sequence_ = 0;
  std::uint32_t frames_ = 0;
};

}  // namespace formats::apng
