// Pictures for the word-delta benchmarks: each changes every line of the
// one before, in short spans with short gaps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

using Picture = std::vector<std::uint8_t>;

// `after` differs from `before` on every line, in short spans with short
// gaps; half the spans take one new value, half differing values.
inline Picture with_short_changes(const Picture& before, std::size_t width, std::mt19937& random) {
  std::uniform_int_distribution<int> gap(1, 8), span(1, 6), solid(0, 1);
  Picture after = before;
  for (std::size_t row = 0; row < before.size(); row += width) {
    std::size_t x = static_cast<std::size_t>(gap(random));
    while (x < width) {
      const std::size_t end = std::min(width, x + static_cast<std::size_t>(span(random)));
      const bool one_value = solid(random) == 1;
      const auto first = static_cast<std::uint8_t>(before[row + x] + 1);
      for (std::size_t i = x; i < end; ++i) {
        after[row + i] = one_value ? first : static_cast<std::uint8_t>(before[row + i] + 1);
      }
      x = end + static_cast<std::size_t>(gap(random));
    }
  }
  return after;
}

}  // namespace bench
