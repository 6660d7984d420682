// Pictures for the word-delta benchmarks: each changes every line of the
// one before, in short spans with short gaps; and the FLC file of their
// word-oriented deltas.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "encode/simple_coders.h"
#include "fli/records.h"
#include "fli/writer.h"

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

// The pictures of `records` word-oriented deltas over `width` x `height`, each
// changing every line, the first from the picture all 0; and the FLC file of
// those deltas, whose header gives `header_frames` frames.
struct WordDeltaAnimation {
  std::vector<Picture> pictures;
  fli::writer::Bytes file;
};

inline WordDeltaAnimation make_word_delta_animation(int records, std::uint16_t width, std::uint16_t height,
                                                    std::uint16_t header_frames) {
  WordDeltaAnimation a;
  std::mt19937 random(3);
  std::vector<fli::writer::Bytes> frames;
  Picture before(std::size_t{width} * height, 0);
  for (int r = 0; r < records; ++r) {
    Picture after = with_short_changes(before, width, random);
    frames.push_back(fli::writer::frame(
        {fli::writer::chunk(fli::FLC_WORD_DELTA, fli::encode::word_delta(before, after, width, height))}));
    a.pictures.push_back(after);
    before = std::move(after);
  }
  a.file = fli::writer::flc_file({.frames = header_frames, .width = width, .height = height}, frames);
  return a;
}

}  // namespace bench
