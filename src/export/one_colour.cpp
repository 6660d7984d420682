#include "export/one_colour.h"

#include <cstring>

#include "fli/format.h"

namespace exporter {

namespace {

constexpr std::uint32_t RGB = 0xFFFFFFu;

}  // namespace

bool OneColourWatch::paints(const pictures::RecordFacts& record) const {
  // A record read in part is taken to have changed anything.
  if (!record.decoded) return true;
  for (const pictures::ChunkFacts& chunk : record.chunks) {
    // The player reads an FLI chunk's type by its low byte. A type that
    // paints nothing is still taken to paint: a rescan is only slower.
    const bool colours = variant_ == pictures::Variant::Fli
                             ? (chunk.type & 0xFFu) == fli::FLI_COLOR
                             : chunk.type == fli::FLC_COLOR_256 || chunk.type == fli::FLI_COLOR;
    if (!colours) return true;
  }
  return false;
}

bool OneColourWatch::scan(const base::Picture& picture) {
  used_.fill(false);
  known_ = false;
  width_ = picture.width;
  height_ = picture.height;
  const std::uint32_t first_colour = picture.colour(0, 0) & RGB;
  bool same[256];
  for (int i = 0; i < 256; ++i) same[i] = (picture.palette[i] & RGB) == first_colour;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.row(y);
    // Most rows of a single-coloured frame are one index: a row of one index
    // equals itself moved by one byte, which memcmp finds quickly.
    if (std::memcmp(row, row + 1, picture.width - 1) == 0) {
      pixels_examined_ += picture.width;
      if (!same[row[0]]) return false;
      used_[row[0]] = true;
      continue;
    }
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      ++pixels_examined_;
      if (!same[row[x]]) return false;
      used_[row[x]] = true;
    }
  }
  known_ = true;
  return true;
}

bool OneColourWatch::used_share_a_colour(const std::uint32_t* palette) const {
  bool any = false;
  std::uint32_t colour = 0;
  for (std::size_t i = 0; i < used_.size(); ++i) {
    if (!used_[i]) continue;
    if (!any) {
      any = true;
      colour = palette[i] & RGB;
    } else if ((palette[i] & RGB) != colour) {
      return false;
    }
  }
  return true;
}

bool OneColourWatch::single_colour(const pictures::RecordFacts& record, const base::Picture& picture) {
  if (picture.width == 0 || picture.height == 0) return true;
  const bool same_indices = known_ && picture.width == width_ && picture.height == height_ && !paints(record);
  if (!same_indices && !scan(picture)) return false;
  return used_share_a_colour(picture.palette);
}

}  // namespace exporter
