#include "export/sheet.h"

#include <algorithm>
#include <cstdio>

#include "base/json_string.h"
#include "export/upscale.h"

namespace exporter {

namespace {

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
  const std::uint64_t most =
      std::min<std::uint64_t>(frames, SHEET_MAX_SIDE_PIXELS / std::max<std::uint64_t>(cell_width, 1));
  for (std::uint64_t columns = 1; columns <= most; ++columns) {
    const std::uint64_t width = columns * cell_width, height = ceil_div(frames, columns) * cell_height;
    if (height > SHEET_MAX_SIDE_PIXELS) continue;
    const std::uint64_t side = std::max(width, height);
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
  if (frames == 0) return base::fail("the file holds no frame");
  if (width == 0 || height == 0) return base::fail("the pictures are empty");
  if (scale == 0) return base::fail("the scale must be at least 1");
  if (columns && *columns == 0) return base::fail("a sheet has at least 1 column");

  std::uint32_t chosen = columns ? std::min(*columns, frames) : 0;
  if (!columns) {
    while (static_cast<std::uint64_t>(chosen) * chosen < frames) ++chosen;
  }
  const std::uint64_t cell_width = std::uint64_t{width} * scale, cell_height = std::uint64_t{height} * scale;
  const std::uint64_t rows = ceil_div(frames, chosen);
  const std::uint64_t sheet_width = chosen * cell_width, sheet_height = rows * cell_height;
  if (sheet_width > SHEET_MAX_SIDE_PIXELS || sheet_height > SHEET_MAX_SIDE_PIXELS) {
    std::string what = "the sheet would be " + size_text(sheet_width, sheet_height) + " pixels (" +
                       std::to_string(frames) + " frames of " + size_text(cell_width, cell_height) + " in " +
                       std::to_string(chosen) + (chosen == 1 ? " column), over " : " columns), over ") +
                       std::to_string(SHEET_MAX_SIDE_PIXELS) + " on a side";
    std::string advice = "; no --columns or --scale fits";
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

std::string sheet_json(const std::vector<SheetFrame>& frames, const SheetLayout& layout,
                       const SheetNames& names, bool indexed, std::uint64_t image_bytes) {
  std::string json = "{ \"frames\": [\n";
  for (std::uint32_t n = 0; n < frames.size(); ++n) {
    const std::uint32_t w = layout.cell_width, h = layout.cell_height;
    json += "  { \"filename\": " + base::json_quote(names.input + " " + std::to_string(names.first + n));
    json += ", \"frame\": " + rectangle(layout.x_of(n), layout.y_of(n), w, h);
    json += ", \"rotated\": false, \"trimmed\": false";
    json += ", \"spriteSourceSize\": " + rectangle(0, 0, w, h);
    json += ", \"sourceSize\": { \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + " }";
    json += ", \"duration\": " + std::to_string(frames[n].duration_ms) + " }";
    json += n + 1 < frames.size() ? ",\n" : "\n";
  }
  json += " ],\n \"meta\": { \"app\": " + base::json_quote(names.app);
  json += ", \"version\": " + base::json_quote(names.version);
  json += ", \"image\": " + base::json_quote(names.image);
  json += ", \"imageBytes\": " + std::to_string(image_bytes);
  json += std::string(", \"format\": \"") + (indexed ? "I8" : "RGBA8888") + "\"";
  json += ", \"size\": { \"w\": " + std::to_string(layout.width) +
          ", \"h\": " + std::to_string(layout.height) + " }";
  json += ", \"scale\": \"1\", \"frameTags\": [] }\n}\n";
  return json;
}

Sheet compose_sheet(const std::vector<SheetFrame>& frames, const SheetLayout& layout) {
  Sheet sheet;
  sheet.layout = layout;
  sheet.indexed = std::all_of(frames.begin(), frames.end(), [&](const SheetFrame& frame) {
    return frame.picture.palette == frames.front().picture.palette;
  });
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  if (sheet.indexed) {
    sheet.picture.width = layout.width;
    sheet.picture.height = layout.height;
    sheet.picture.indices.assign(pixels, 0);
    if (!frames.empty()) sheet.picture.palette = frames.front().picture.palette;
  } else {
    sheet.rgba.assign(pixels * 4, 0);
  }
  Upscaler upscaler;
  for (std::uint32_t n = 0; n < frames.size(); ++n) {
    const base::Picture source = upscaler.scale(frames[n].picture.picture(), layout.scale);
    const std::uint32_t left = layout.x_of(n), top = layout.y_of(n);
    for (std::uint32_t y = 0; y < layout.cell_height; ++y) {
      const std::uint8_t* row = source.row(y);
      const std::size_t at = static_cast<std::size_t>(top + y) * layout.width + left;
      if (sheet.indexed) {
        std::copy(row, row + layout.cell_width,
                  sheet.picture.indices.begin() + static_cast<std::ptrdiff_t>(at));
        continue;
      }
      for (std::uint32_t x = 0; x < layout.cell_width; ++x) {
        const std::uint32_t colour = source.palette[row[x]];
        std::uint8_t* out = &sheet.rgba[(at + x) * 4];
        out[0] = static_cast<std::uint8_t>(colour >> 16);
        out[1] = static_cast<std::uint8_t>(colour >> 8);
        out[2] = static_cast<std::uint8_t>(colour);
        out[3] = 0xFF;
      }
    }
  }
  return sheet;
}

}  // namespace exporter
