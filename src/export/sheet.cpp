/*
 * Lays out the frames of an animation as one grid picture, keeps them packed until it is written,
 * and produces the PNG and its JSON description. The calls build on one another: frames are added,
 * a layout is planned for their count, colours are chosen from the palettes and marks gathered
 * while adding, then the PNG is written, and its length goes into the JSON. A palette's number
 * ties these steps together: it indexes the palettes, the marks of shown entries and the
 * translation tables alike. Frames are unpacked again one at a time, so only one band of cells is
 * held as plain pixels.
 */
#include "export/sheet.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "base/json_string.h"
#include "export/packed.h"
#include "export/upscale.h"
#include "formats/png/png_writer.h"

namespace exporter {

namespace {

// Rounds up, so a last row that is partly filled still counts: 10 frames in 4 columns give (10 +
// 3) / 4 = 3 rows. b must not be 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

std::string size_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The columns that fit frames of cell_width x cell_height on a sheet, the
// nearest square of those; none when no count does.
std::optional<std::uint32_t> fitting_columns(std::uint32_t frames, std::uint64_t cell_width,
                                             std::uint64_t cell_height) {
  std::optional<std::uint32_t> best;
  std::uint64_t best_side = 0;
  // More columns than this would be wider than the limit or leave a column without a frame.
  const std::uint64_t most =
      std::min<std::uint64_t>(frames, SHEET_MAX_SIDE_PIXELS / std::max<std::uint64_t>(cell_width, 1));
  for (std::uint64_t columns = 1; columns <= most; ++columns) {
    const std::uint64_t width = columns * cell_width, height = ceil_div(frames, columns) * cell_height;
    // Too tall with this many columns, but more columns mean fewer rows, so the search goes on.
    if (height > SHEET_MAX_SIDE_PIXELS) continue;
    const std::uint64_t side = std::max(width, height);
    // A tie keeps the fewer columns: 5 frames of 10x10 need a side of 30 with 2 columns and with
    // 3, and 2 is returned.
    if (!best || side < best_side) {
      best = static_cast<std::uint32_t>(columns);
      best_side = side;
    }
  }
  return best;
}

std::string rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  return "{ \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"w\": " + std::to_string(w) +
         ", \"h\": " + std::to_string(h) + " }";
}

}  // namespace

base::Result<SheetLayout> plan_sheet(std::uint32_t frames, std::uint32_t width, std::uint32_t height,
                                     std::optional<std::uint32_t> columns, std::uint32_t scale) {
  // With no frame the column count below would stay 0 and the division into rows would divide by
  // it.
  if (frames == 0) return base::fail("the file holds no frame");
  if (width == 0 || height == 0) return base::fail("the pictures are empty");
  if (scale == 0) return base::fail("the scale must be at least 1");
  if (columns && *columns == 0) return base::fail("a sheet has at least 1 column");

  // A count that is given is cut to the number of frames. Otherwise the loop climbs to the first
  // square that holds them all: for 10 frames, 3 x 3 = 9 is too few, so 4.
  std::uint32_t chosen = columns ? std::min(*columns, frames) : 0;
  if (!columns) {
    while (static_cast<std::uint64_t>(chosen) * chosen < frames) ++chosen;
  }
  const std::uint64_t cell_width = std::uint64_t{width} * scale, cell_height = std::uint64_t{height} * scale;
  const std::uint64_t rows = ceil_div(frames, chosen);
  const std::uint64_t sheet_width = chosen * cell_width, sheet_height = rows * cell_height;
  // Compared while still 64 bits wide: narrowed first, a huge side could wrap round to one that
  // seems to fit.
  if (sheet_width > SHEET_MAX_SIDE_PIXELS || sheet_height > SHEET_MAX_SIDE_PIXELS) {
    std::string what = "the sheet would be " + size_text(sheet_width, sheet_height) + " pixels (" +
                       std::to_string(frames) + " frames of " + size_text(cell_width, cell_height) + " in " +
                       std::to_string(chosen) + (chosen == 1 ? " column), over " : " columns), over ") +
                       std::to_string(SHEET_MAX_SIDE_PIXELS) + " on a side";
    std::string advice = "; no --columns or --scale fits";
    // Goes down from the scale asked for and stops at the first that fits, so the advice gives up
    // as little scale as it can. 100 frames of 1000x1000 at scale 2 fit in no column count; at
    // scale 1 the advice is --scale 1 --columns 10, for 10000x10000.
    for (std::uint32_t smaller = scale; smaller >= 1; --smaller) {
      const auto fits =
          fitting_columns(frames, std::uint64_t{width} * smaller, std::uint64_t{height} * smaller);
      if (!fits) continue;
      const std::uint64_t w = *fits * std::uint64_t{width} * smaller;
      const std::uint64_t h = ceil_div(frames, *fits) * height * smaller;
      advice = "; " + (smaller == scale ? "" : "--scale " + std::to_string(smaller) + " ") + "--columns " +
               std::to_string(*fits) + " fits (" + size_text(w, h) + ")";
      break;
    }
    return base::fail(what + advice);
  }
  SheetLayout layout;
  layout.frames = frames;
  layout.columns = chosen;
  layout.rows = static_cast<std::uint32_t>(rows);
  layout.scale = scale;
  layout.cell_width = static_cast<std::uint32_t>(cell_width);
  layout.cell_height = static_cast<std::uint32_t>(cell_height);
  layout.width = static_cast<std::uint32_t>(sheet_width);
  layout.height = static_cast<std::uint32_t>(sheet_height);
  return layout;
}

// The first picture sets the size for all: later ones are read at that width and height, so they
// must not be smaller.
void SheetFrames::add(const base::Picture& picture, std::int64_t duration_ms) {
  if (frames_.empty()) {
    width_ = picture.width;
    height_ = picture.height;
  }
  base::Palette palette;
  std::copy(picture.palette, picture.palette + palette.size(), palette.begin());
  // Files change their palette now and then, not every frame: the last one
  // is looked at first.
  std::uint32_t id = static_cast<std::uint32_t>(palettes_.size());
  if (!frames_.empty() && palettes_[frames_.back().palette] == palette) {
    id = frames_.back().palette;
  } else {
    // The id offered is the next free place. A palette met before keeps its old one: after
    // palettes A, B, A the third frame gets 0 and nothing is added. palettes_ and used_ must grow
    // together, as one id indexes both.
    const auto [found, added] = ids_.try_emplace(palette, id);
    id = found->second;
    if (added) {
      palettes_.push_back(palette);
      used_.push_back({});
    }
  }
  // Copied row by row into a block without gaps, which is the shape indices() unpacks to.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_) * height_);
  std::array<bool, 256>& used = used_[id];
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* row = picture.row(y);
    std::copy(row, row + width_, rows.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width_));
    // The marks add up over all frames that share the palette; entries left unmarked put no limit
    // on the choice of colours.
    for (std::uint32_t x = 0; x < width_; ++x) used[row[x]] = true;
  }
  base::Result<std::vector<std::uint8_t>> packed = pack(rows);
  if (!packed) throw std::bad_alloc();
  frames_.push_back({std::move(packed).value(), id, duration_ms});
}

void SheetFrames::indices(std::uint32_t n, std::vector<std::uint8_t>& indices) const {
  indices.resize(static_cast<std::size_t>(width_) * height_);
  // Packed here from whole frames of this size: it cannot fail but for memory.
  if (!unpack(frames_[n].packed, indices)) throw std::bad_alloc();
}

SheetColours choose_sheet_colours(const std::vector<base::Palette>& palettes,
                                  const std::vector<std::array<bool, 256>>& used, bool empty_cells) {
  SheetColours colours;
  // Masks off the top byte, so entries that differ only there count as one colour.
  constexpr std::uint32_t RGB = 0xFFFFFF;
  // The file's own entries, when no two palettes give a shown entry two
  // colours.
  std::array<std::optional<std::uint32_t>, 256> shown{};
  bool agree = true;
  for (std::size_t id = 0; id < palettes.size() && agree; ++id) {
    for (std::size_t entry = 0; entry < 256; ++entry) {
      if (!used[id][entry]) continue;
      const std::uint32_t colour = palettes[id][entry] & RGB;
      // One clash is enough: if entry 5 shows 0xFF0000 in one palette and 0x00FF00 in another, the
      // indices cannot be kept as they are.
      if (shown[entry] && *shown[entry] != colour) agree = false;
      shown[entry] = colour;
    }
  }
  const auto unused = std::find(shown.begin(), shown.end(), std::nullopt);
  // Empty cells need an entry that no frame shows. When all 256 are shown, the merge below may
  // still make room: if two of them have the same colour, 255 colours remain and the last place is
  // free.
  if (agree && !palettes.empty() && !(empty_cells && unused == shown.end())) {
    colours.indexed = true;
    for (std::size_t entry = 0; entry < 256; ++entry) {
      colours.palette.push_back(shown[entry].value_or(palettes.front()[entry] & RGB));
    }
    if (empty_cells) colours.transparent = static_cast<std::uint8_t>(unused - shown.begin());
    std::array<std::uint8_t, 256> same{};
    for (std::size_t entry = 0; entry < 256; ++entry) same[entry] = static_cast<std::uint8_t>(entry);
    // Each entry maps to itself, so the writer translates indices the same way whichever palette
    // was chosen.
    colours.entries.assign(palettes.size(), same);
    return colours;
  }
  // Each colour shown, once.
  std::vector<std::uint32_t> palette;
  // Starts as zeros; entries not shown keep 0, which no pixel of these frames looks up.
  std::vector<std::array<std::uint8_t, 256>> entries(palettes.size());
  for (std::size_t id = 0; id < palettes.size(); ++id) {
    for (std::size_t entry = 0; entry < 256; ++entry) {
      if (!used[id][entry]) continue;
      const std::uint32_t colour = palettes[id][entry] & RGB;
      auto at = std::find(palette.begin(), palette.end(), colour);
      if (at == palette.end()) {
        // A 257th colour: the default result has indexed false, which makes the sheet RGBA.
        if (palette.size() == 256) return {};
        palette.push_back(colour);
        at = palette.end() - 1;
      }
      entries[id][entry] = static_cast<std::uint8_t>(at - palette.begin());
    }
  }
  if (empty_cells) {
    if (palette.size() == 256) return {};
    // The place is taken before the push, so it is the new entry's own and at most 255.
    colours.transparent = static_cast<std::uint8_t>(palette.size());
    palette.push_back(0);
  }
  colours.indexed = true;
  colours.palette = std::move(palette);
  colours.entries = std::move(entries);
  return colours;
}

base::Result<std::uint64_t> write_sheet_png(const SheetFrames& frames, const SheetLayout& layout,
                                            const SheetColours& colours, const formats::ByteSink& sink) {
  formats::PngShape shape;
  shape.width = layout.width;
  shape.height = layout.height;
  if (colours.indexed) {
    shape.palette = colours.palette;
    if (colours.transparent) {
      // PNG lets the alpha list stop early and takes the remaining entries as opaque. Transparent
      // entry 3 gives 255, 255, 255, 0.
      shape.alphas.assign(std::size_t{*colours.transparent} + 1, 0xFF);
      shape.alphas.back() = 0;
    }
  }
  formats::PngRowWriter png;
  if (base::Status started = png.start(shape, sink); !started) return started.error();

  // One band of cells' rows at a time, its empty cells transparent.
  const std::size_t pixel_bytes = colours.indexed ? 1 : 4;
  const std::size_t stride = std::size_t{layout.width} * pixel_bytes;
  std::vector<std::uint8_t> band(stride * layout.cell_height);
  std::vector<std::uint8_t> indices;
  Upscaler upscaler;
  for (std::uint32_t band_row = 0; band_row < layout.rows; ++band_row) {
    // Cleared for each band, or the empty cells of the last one would repeat frames of the band
    // above. For RGBA, zeros are transparent black.
    std::fill(band.begin(), band.end(), colours.indexed ? colours.transparent.value_or(0) : 0);
    for (std::uint32_t column = 0; column < layout.columns; ++column) {
      const std::uint32_t n = band_row * layout.columns + column;
      // Only the last row of cells can run out of frames.
      if (n >= frames.count()) break;
      frames.indices(n, indices);
      const std::uint32_t palette = frames.palette_of(n);
      if (colours.indexed) {
        const auto& entries = colours.entries[palette];
        // Translated before scaling, so that the scaled rows are already in the sheet's palette
        // and can be copied unchanged.
        for (std::uint8_t& index : indices) index = entries[index];
      }
      const base::Picture source = upscaler.scale({indices.data(), frames.width(), frames.height(),
                                                   frames.width(), frames.palettes()[palette].data()},
                                                  layout.scale);
      const std::size_t left = std::size_t{layout.x_of(n)} * pixel_bytes;
      for (std::uint32_t y = 0; y < layout.cell_height; ++y) {
        const std::uint8_t* row = source.row(y);
        std::uint8_t* out = band.data() + y * stride + left;
        if (colours.indexed) {
          std::copy(row, row + layout.cell_width, out);
          continue;
        }
        // Red, green, blue, then full alpha: 0x336699 becomes 0x33, 0x66, 0x99, 0xFF.
        for (std::uint32_t x = 0; x < layout.cell_width; ++x, out += 4) {
          const std::uint32_t colour = source.palette[row[x]];
          out[0] = static_cast<std::uint8_t>(colour >> 16);
          out[1] = static_cast<std::uint8_t>(colour >> 8);
          out[2] = static_cast<std::uint8_t>(colour);
          out[3] = 0xFF;
        }
      }
    }
    if (base::Status written = png.rows(band.data(), layout.cell_height, stride); !written) {
      return written.error();
    }
  }
  if (base::Status finished = png.finish(); !finished) return finished.error();
  // Read after finish(), so that the length covers the whole PNG.
  return png.bytes_written();
}

std::string sheet_json(const SheetFrames& frames, const SheetLayout& layout, const SheetNames& names,
                       const SheetColours& colours, std::uint64_t image_bytes) {
  std::string json = "{ \"frames\": [\n";
  for (std::uint32_t n = 0; n < frames.count(); ++n) {
    const std::uint32_t w = layout.cell_width, h = layout.cell_height;
    // Numbered within the whole file: with first at 10, the third frame on the sheet is "<input>
    // 12".
    json += "  { \"filename\": " + base::json_quote(names.input + " " + std::to_string(names.first + n));
    json += ", \"frame\": " + rectangle(layout.x_of(n), layout.y_of(n), w, h);
    json += ", \"rotated\": false, \"trimmed\": false";
    // Nothing is trimmed, so the source rectangle starts at 0, 0 and covers the cell; the sizes
    // are the scaled ones.
    json += ", \"spriteSourceSize\": " + rectangle(0, 0, w, h);
    json += ", \"sourceSize\": { \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + " }";
    json += ", \"duration\": " + std::to_string(frames.duration_ms(n)) + " }";
    json += n + 1 < frames.count() ? ",\n" : "\n";
  }
  json += " ],\n \"meta\": { \"app\": " + base::json_quote(names.app);
  json += ", \"version\": " + base::json_quote(names.version);
  json += ", \"image\": " + base::json_quote(names.image);
  json += ", \"imageBytes\": " + std::to_string(image_bytes);
  json += std::string(", \"format\": \"") + (colours.indexed ? "I8" : "RGBA8888") + "\"";
  json += ", \"size\": { \"w\": " + std::to_string(layout.width) +
          ", \"h\": " + std::to_string(layout.height) + " }";
  // A string, as sprite editors write it.
  json += ", \"scale\": \"" + std::to_string(layout.scale) + "\"";
  if (colours.indexed) {
    json += ",\n  \"palette\": [";
    for (std::size_t entry = 0; entry < colours.palette.size(); ++entry) {
      const std::uint32_t colour = colours.palette[entry];
      // Each entry is written as three decimal numbers: 0x336699 becomes [51, 102, 153].
      json += (entry == 0 ? "[" : ", [") + std::to_string(colour >> 16 & 0xFF) + ", " +
              std::to_string(colour >> 8 & 0xFF) + ", " + std::to_string(colour & 0xFF) + "]";
    }
    json += "]";
    if (colours.transparent) json += ", \"transparentIndex\": " + std::to_string(*colours.transparent);
    json += ",\n ";
  } else {
    json += ", ";
  }
  json += "\"frameTags\": [] }\n}\n";
  return json;
}

}  // namespace exporter
