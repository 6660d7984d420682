// The one indexed picture every room hands to another: palette indices, rows
// `stride` bytes apart, and 256 colours. A Picture only looks at memory that
// someone else holds, valid while the call it is given to runs; a
// PictureCopy holds its own, for those that must keep a picture longer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

// How wide one pixel of a picture is shown against how tall: 5:6 shows a
// 320 x 200 picture at 4:3, 1:1 is square.
struct PixelAspect {
  int across = 1;
  int down = 1;
  bool operator==(const PixelAspect&) const = default;
};

// 256 colours as 0xFFRRGGBB.
using Palette = std::array<std::uint32_t, 256>;

struct Picture {
  const std::uint8_t* indices = nullptr;  // row y starts at indices + y * stride
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  const std::uint32_t* palette = nullptr;  // 256 colours as 0xFFRRGGBB

  const std::uint8_t* row(std::uint32_t y) const { return indices + static_cast<std::size_t>(y) * stride; }
  std::uint32_t colour(std::uint32_t x, std::uint32_t y) const { return palette[row(y)[x]]; }
  std::size_t pixel_count() const { return static_cast<std::size_t>(width) * height; }
};

// A picture with its own storage, rows one after another.
struct PictureCopy {
  std::vector<std::uint8_t> indices;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Palette palette{};

  PictureCopy() = default;
  explicit PictureCopy(const Picture& picture) { assign(picture); }

  // Copies `picture`, reusing the storage already held.
  void assign(const Picture& picture);

  Picture picture() const { return {indices.data(), width, height, width, palette.data()}; }
  bool operator==(const PictureCopy&) const = default;
};

// Whether two pictures show the same colours at every pixel (not only the
// same indices).
bool same_colours(const Picture& a, const Picture& b);

}  // namespace base
