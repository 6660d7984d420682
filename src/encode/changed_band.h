// The band of lines that changed between two pictures of one size: the one
// search every delta coder starts from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fli::encode {

struct LineBand {
  std::size_t first = 0;  // the first line that changed
  std::size_t last = 0;   // the last, inclusive
};

// The first and last lines of `width` pixels where `before` and `after`
// differ; none when they are the same.
inline std::optional<LineBand> changed_band(std::span<const std::uint8_t> before,
                                            std::span<const std::uint8_t> after, std::size_t width,
                                            std::size_t height) {
  const auto line_changed = [&](std::size_t y) {
    return !std::equal(before.begin() + static_cast<std::ptrdiff_t>(y * width),
                       before.begin() + static_cast<std::ptrdiff_t>((y + 1) * width),
                       after.begin() + static_cast<std::ptrdiff_t>(y * width));
  };
  std::size_t first = 0;
  while (first < height && !line_changed(first)) ++first;
  if (first == height) return std::nullopt;
  std::size_t last = height - 1;
  while (!line_changed(last)) --last;
  return LineBand{first, last};
}

}  // namespace fli::encode
