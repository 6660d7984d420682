#include "export/thumbnail.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "export/one_colour.h"
#include "export/runner.h"
#include "fli/format.h"
#include "formats/png/png_writer.h"

namespace exporter {
namespace {

// Delays are added up in units of 1/21000 s, a unit in which 1/60, 1/70 and
// 1/1000 s are all whole, so that the look ends exactly at its bound.
constexpr std::int64_t UNITS_PER_SECOND = 21000;
static_assert(UNITS_PER_SECOND % fli::TICKS_PER_SECOND == 0);
constexpr std::int64_t ZERO_DELAY_TICKS = UNITS_PER_SECOND / 60;

std::uint32_t rounded_ratio(std::uint64_t numerator, std::uint64_t denominator) {
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (numerator + denominator / 2) / denominator));
}

std::int64_t delay_ticks(const pictures::FrameDelay& delay) {
  if (delay.units <= 0 || delay.units_per_second <= 0) return ZERO_DELAY_TICKS;
  // Rounded up, should a unit not divide the tick: the look then ends early
  // rather than late.
  return (delay.units * UNITS_PER_SECOND + delay.units_per_second - 1) / delay.units_per_second;
}

}  // namespace

ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, base::PixelAspect aspect,
                             std::uint32_t max_side) {
  if (width == 0 || height == 0 || max_side == 0 || aspect.across <= 0 || aspect.down <= 0) return {};
  const struct {
    std::uint32_t across, down;
  } pixel{static_cast<std::uint32_t>(aspect.across), static_cast<std::uint32_t>(aspect.down)};
  // The shape, in a unit both sides are whole in.
  const std::uint64_t shape_width = std::uint64_t{width} * pixel.across;
  const std::uint64_t shape_height = std::uint64_t{height} * pixel.down;
  const ThumbnailSize stretched = pixel.down >= pixel.across
                                      ? ThumbnailSize{width, rounded_ratio(shape_height, pixel.across)}
                                      : ThumbnailSize{rounded_ratio(shape_width, pixel.down), height};
  if (std::max(stretched.width, stretched.height) <= max_side) return stretched;
  if (shape_width >= shape_height) return {max_side, rounded_ratio(max_side * shape_height, shape_width)};
  return {rounded_ratio(max_side * shape_width, shape_height), max_side};
}

bool single_colour(const base::Picture& picture) {
  if (picture.width == 0 || picture.height == 0) return true;
  const std::uint8_t first_index = picture.row(0)[0];
  // Most single-coloured frames are one index throughout: a row of one index
  // equals itself moved by one byte, which memcmp finds quickly.
  bool one_index = true;
  for (std::uint32_t y = 0; y < picture.height && one_index; ++y) {
    const std::uint8_t* row = picture.row(y);
    one_index = row[0] == first_index && std::memcmp(row, row + 1, picture.width - 1) == 0;
  }
  if (one_index) return true;
  const std::uint32_t first_colour = picture.palette[first_index] & 0xFFFFFFu;
  bool same[256];
  for (int i = 0; i < 256; ++i) same[i] = (picture.palette[i] & 0xFFFFFFu) == first_colour;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      if (!same[row[x]]) return false;
    }
  }
  return true;
}

RgbPicture scale_by_area(const base::Picture& picture, std::uint32_t width, std::uint32_t height) {
  RgbPicture out;
  if (width == 0 || height == 0 || picture.width == 0 || picture.height == 0) return out;
  out.width = width;
  out.height = height;
  out.rgb.resize(std::size_t{width} * height * 3);
  // Both pictures laid on one line of source_width * width units: source
  // pixel i spans [i * width, (i + 1) * width), result pixel x spans
  // [x * source_width, (x + 1) * source_width). Each source pixel weighs the
  // length the two share, and the weights of one result pixel add up to
  // source_width; the same down the columns.
  const std::uint64_t source_width = picture.width;
  const std::uint64_t source_height = picture.height;
  const std::uint64_t total_weight = source_width * source_height;
  const auto overlap = [](std::uint64_t start, std::uint64_t end, std::uint64_t i, std::uint64_t length) {
    return std::min(end, (i + 1) * length) - std::max(start, i * length);
  };
  std::vector<std::uint64_t> sums(std::size_t{width} * 3);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint64_t top = y * source_height;
    const std::uint64_t bottom = top + source_height;
    for (std::uint64_t j = top / height; j < source_height && j * height < bottom; ++j) {
      const std::uint64_t weight_down = overlap(top, bottom, j, height);
      const std::uint8_t* row = picture.row(static_cast<std::uint32_t>(j));
      for (std::uint64_t x = 0; x < width; ++x) {
        const std::uint64_t left = x * source_width;
        const std::uint64_t right = left + source_width;
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        for (std::uint64_t i = left / width; i < source_width && i * width < right; ++i) {
          const std::uint64_t weight = overlap(left, right, i, width);
          const std::uint32_t colour = picture.palette[row[i]];
          red += weight * ((colour >> 16) & 0xFF);
          green += weight * ((colour >> 8) & 0xFF);
          blue += weight * (colour & 0xFF);
        }
        std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 3];
        sum[0] += weight_down * red;
        sum[1] += weight_down * green;
        sum[2] += weight_down * blue;
      }
    }
    std::uint8_t* out_row = &out.rgb[static_cast<std::size_t>(y) * width * 3];
    for (std::size_t k = 0; k < sums.size(); ++k) {
      out_row[k] = static_cast<std::uint8_t>((sums[k] + total_weight / 2) / total_weight);
    }
  }
  return out;
}

base::Result<Reading> ThumbnailExporter::begin(const FileFacts& facts, Outputs) {
  facts_ = facts;
  one_colour_ = OneColourWatch(facts.header.variant);
  return Reading::Go;
}

base::Result<Reading> ThumbnailExporter::frame(const base::Picture& frame, const FrameTime& time) {
  ++frame_records_;
  // A frame given with no record is taken to have changed anything.
  static const pictures::RecordFacts unknown_record;
  if (!one_colour_.single_colour(time.record ? *time.record : unknown_record, frame)) {
    const ThumbnailSize size = thumbnail_size(frame.width, frame.height, facts_.pixel, max_side_);
    chosen_ = Thumbnail{scale_by_area(frame, size.width, size.height), time.number};
    return Reading::Stop;
  }
  if (!first_) first_ = First{time.number, frame.colour(0, 0), frame.width, frame.height};
  elapsed_ticks_ += delay_ticks(time.duration);
  const bool go_on = frame_records_ < THUMBNAIL_MAX_FRAME_RECORDS &&
                     elapsed_ticks_ < THUMBNAIL_LOOK_MS * UNITS_PER_SECOND / 1000;
  return go_on ? Reading::Go : Reading::Stop;
}

std::optional<Thumbnail> ThumbnailExporter::take() {
  if (chosen_) return std::move(chosen_);
  if (!first_) return std::nullopt;
  const base::Palette palette{first_->colour};
  const std::uint8_t index = 0;
  // One pixel of the colour, stretched: the average of a single colour is
  // that colour.
  const base::Picture one{&index, 1, 1, 1, palette.data()};
  const ThumbnailSize size = thumbnail_size(first_->width, first_->height, facts_.pixel, max_side_);
  return Thumbnail{scale_by_area(one, size.width, size.height), first_->frame};
}

base::Status ThumbnailExporter::end(Outputs outputs) {
  if (outputs.empty()) return {};
  const std::optional<Thumbnail> thumbnail = chosen_ ? chosen_ : take();
  const RgbPicture& picture = thumbnail->picture;
  formats::PngWriter writer;
  const auto png = writer.encode_rgb(picture.width, picture.height, picture.rgb);
  if (!png) return base::fail(outputs[0].name(), png.error().what);
  return outputs[0].write(png->data(), png->size());
}

base::Result<ThumbnailReading> read_thumbnail(const std::string& path, std::uint32_t max_side) {
  if (max_side == 0 || max_side > THUMBNAIL_MAX_SIDE) {
    return base::fail("the size must be from 1 to " + std::to_string(THUMBNAIL_MAX_SIDE) + " pixels");
  }
  ThumbnailExporter exporter(max_side);
  ExportJob job;
  job.input = path;
  const base::Result<ExportResult> run = run_export(exporter, job);
  if (!run) return run.error();
  ThumbnailReading reading;
  reading.status = run->status;
  reading.error = run->error;
  reading.records_decoded = run->frames;
  reading.thumbnail = exporter.take();
  return reading;
}

}  // namespace exporter
