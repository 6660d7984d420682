#include "export/apng.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

#include "export/packed.h"
#include "formats/png/apng_writer.h"

namespace exporter {
namespace {

namespace apng = formats::apng;

// The frames a duration is written as: one when a unit of the format holds
// it exactly, else as many repeats as the longest delay in milliseconds
// needs, so that the sum stays exact.
std::vector<std::int64_t> pieces_of(std::int64_t ms) {
  if (apng::delay_fields(ms)) return {ms};
  std::vector<std::int64_t> pieces;
  for (; ms > apng::MAX_DELAY_FIELD; ms -= apng::MAX_DELAY_FIELD) pieces.push_back(apng::MAX_DELAY_FIELD);
  pieces.push_back(ms);
  return pieces;
}

}  // namespace

base::Result<Reading> ApngExporter::begin(const FileFacts& facts, Outputs outputs) {
  out_ = outputs[0].name();
  // PNG's sizes are 31 bits.
  if (std::uint64_t{facts.width} * request_.scale > INT32_MAX ||
      std::uint64_t{facts.height} * request_.scale > INT32_MAX) {
    return base::fail(out_, "the picture is too large for PNG at --scale " + std::to_string(request_.scale));
  }
  return Reading::Go;
}

base::Result<Reading> ApngExporter::frame(const base::Picture& picture, const FrameTime& time) {
  Kept kept;
  kept.ms = durations_.next_ms(time.duration, time.skipped);
  if (frames_.empty()) {
    width_ = picture.width;
    height_ = picture.height;
    kept.width = width_;
    kept.height = height_;
  } else {
    // The bounds of the pixels whose colour changed; one unchanged pixel
    // when none did, since a frame covers at least one.
    std::uint32_t left = width_, right = 0, top = height_, bottom = 0;
    for (std::uint32_t y = 0; y < height_; ++y) {
      const std::uint8_t* now = picture.row(y);
      const std::uint8_t* was = shown_.indices.data() + std::size_t{y} * width_;
      for (std::uint32_t x = 0; x < width_; ++x) {
        if (picture.palette[now[x]] == shown_.palette[was[x]]) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = y + 1;
      }
    }
    if (right == 0) {
      left = top = 0;
      right = bottom = 1;
    }
    kept.x = left;
    kept.y = top;
    kept.width = right - left;
    kept.height = bottom - top;
  }
  if (palettes_.empty() || !std::equal(palettes_.back().begin(), palettes_.back().end(), picture.palette)) {
    palettes_.emplace_back();
    std::copy_n(picture.palette, palettes_.back().size(), palettes_.back().begin());
    used_.emplace_back();
  }
  kept.palette = palettes_.size() - 1;
  indices_.clear();
  for (std::uint32_t y = kept.y; y < kept.y + kept.height; ++y) {
    indices_.insert(indices_.end(), picture.row(y) + kept.x, picture.row(y) + kept.x + kept.width);
  }
  for (const std::uint8_t index : indices_) used_.back()[index] = true;
  // zlib counts the frame's image data in 32 bits when it is written.
  if (indices_.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
    return naming(base::fail("the frame is too large"), out_);
  }
  auto packed = pack(indices_);
  if (!packed) return naming(packed.error(), out_);
  kept.packed = std::move(packed).value();
  frames_.push_back(std::move(kept));
  shown_.assign(picture);
  return Reading::Go;
}

base::Status ApngExporter::end(Outputs outputs) {
  if (base::Status written = write(outputs); !written) return naming(written.error(), out_);
  return {};
}

base::Status ApngExporter::write(Outputs outputs) {
  // Indexed with the file's palette and indices when every frame has the
  // same palette; else, when the colours the frames show fit in 256, with
  // one palette of them; else in red, green and blue.
  std::vector<std::uint32_t> palette;
  std::vector<std::array<std::uint8_t, 256>> entry(palettes_.size());
  bool indexed = palettes_.size() == 1;
  if (indexed) {
    palette.assign(palettes_[0].begin(), palettes_[0].end());
    for (std::size_t i = 0; i < 256; ++i) entry[0][i] = static_cast<std::uint8_t>(i);
  } else {
    const std::vector<std::array<bool, 256>>& used = used_;
    std::map<std::uint32_t, std::uint8_t> merged;
    for (std::size_t p = 0; p < palettes_.size() && merged.size() <= 256; ++p) {
      for (std::size_t i = 0; i < 256 && merged.size() <= 256; ++i) {
        if (used[p][i]) merged.emplace(palettes_[p][i], 0);
      }
    }
    indexed = merged.size() <= 256;
    if (indexed) {
      for (auto& [colour, index] : merged) {
        index = static_cast<std::uint8_t>(palette.size());
        palette.push_back(colour);
      }
      for (std::size_t p = 0; p < palettes_.size(); ++p) {
        for (std::size_t i = 0; i < 256; ++i) {
          if (used[p][i]) entry[p][i] = merged[palettes_[p][i]];
        }
      }
    }
  }
  const std::uint32_t bpp = indexed ? 1 : 3;
  // What each pixel is written as: its index, or its colour.
  const auto value = [&](const Kept& frame, std::size_t i) -> std::uint32_t {
    const std::uint8_t index = indices_[i];
    return indexed ? entry[frame.palette][index] : palettes_[frame.palette][index] & 0xFFFFFF;
  };
  apng::Header header;
  header.width = width_ * request_.scale;
  header.height = height_ * request_.scale;
  header.plays = request_.once ? 1u : 0u;
  if (indexed) header.palette = palette;
  for (const Kept& frame : frames_) header.frames += static_cast<std::uint32_t>(pieces_of(frame.ms).size());
  apng::Writer writer(header);

  const std::uint32_t scale = request_.scale;
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> top_left;  // the pixel shown there, as bytes
  // The rectangle's values at the scale asked, as bytes.
  const auto scaled = [&](const Kept& frame, std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint8_t> row;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      row.clear();
      for (std::uint32_t x = 0; x < frame.width; ++x) {
        const std::size_t i = std::size_t{y} * frame.width + x;
        const std::uint32_t v = value(frame, i);
        for (std::uint32_t k = 0; k < scale; ++k) {
          if (indexed) {
            row.push_back(static_cast<std::uint8_t>(v));
          } else {
            row.insert(row.end(), {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v)});
          }
        }
      }
      for (std::uint32_t k = 0; k < scale; ++k) out.insert(out.end(), row.begin(), row.end());
    }
  };

  for (std::size_t n = 0; n < frames_.size(); ++n) {
    const Kept& frame = frames_[n];
    apng::FrameControl control{.x = frame.x * scale,
                               .y = frame.y * scale,
                               .width = frame.width * scale,
                               .height = frame.height * scale};
    indices_.resize(std::size_t{frame.width} * frame.height);
    if (base::Status unpacked = unpack(frame.packed, indices_); !unpacked) return unpacked;
    scaled(frame, source);
    const auto data = apng::compress_image(source, control.width, control.height, bpp);
    if (!data) return data.error();
    if (frame.x == 0 && frame.y == 0) top_left.assign(source.begin(), source.begin() + bpp);
    const std::vector<std::int64_t> pieces = pieces_of(frame.ms);
    const auto first = apng::delay_fields(pieces[0]);
    control.delay_num = first->first;
    control.delay_den = first->second;
    writer.add_frame(control, *data);
    if (pieces.size() == 1) continue;
    // The picture held on: the top left pixel written again as it is.
    const auto held = apng::compress_image(top_left, 1, 1, bpp);
    if (!held) return held.error();
    for (std::size_t p = 1; p < pieces.size(); ++p) {
      const auto fields = apng::delay_fields(pieces[p]);
      writer.add_frame({.width = 1, .height = 1, .delay_num = fields->first, .delay_den = fields->second},
                       *held);
    }
  }
  const std::vector<std::uint8_t> bytes = writer.finish();
  return outputs[0].write(bytes.data(), bytes.size());
}

}  // namespace exporter
