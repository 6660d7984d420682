#include "encode/encoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "fli/records.h"

namespace fli::encode {

Encoder::Encoder(std::uint16_t speed_ticks) : speed_ticks_(speed_ticks) {}

std::vector<writer::Bytes> Encoder::chunks_for(const Picture* before, const Picture& after,
                                               RecordSummary& summary) {
  std::vector<writer::Bytes> chunks;
  if (!before) {
    chunks.push_back(writer::chunk(FLI_COLOR, whole_palette_payload(after.palette)));
  } else if (writer::Bytes change = palette_change_payload(before->palette, after.palette); !change.empty()) {
    chunks.push_back(writer::chunk(FLI_COLOR, change));
  }
  summary.palette = !chunks.empty();

  const Pixels pixels(after.pixels);
  PictureChunk kind = PictureChunk::ByteRun;
  std::size_t picture_bytes = 0;
  if (before && before->pixels == after.pixels) {
    kind = PictureChunk::None;
  } else if (before && std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 0; })) {
    kind = PictureChunk::Black;
  } else {
    // A byte-run picture holds at least 7 bytes a row (a row needs three
    // fills at least), so a smaller delta spares planning one.
    constexpr std::size_t LEAST_BYTE_RUN = CHUNK_HEADER_BYTES + PICTURE_HEIGHT * 7;
    const std::size_t delta_bytes = before ? coder_.plan_line_delta(before->pixels, pixels) : 0;
    if (delta_bytes > 0 && delta_bytes <= LEAST_BYTE_RUN) {
      kind = PictureChunk::LineDelta;
      picture_bytes = delta_bytes;
    } else {
      picture_bytes = coder_.plan_byte_run(pixels);
      if (delta_bytes > 0 && delta_bytes <= picture_bytes) {
        kind = PictureChunk::LineDelta;
        picture_bytes = delta_bytes;
      }
    }
  }
  summary.picture = kind;
  switch (kind) {
    case PictureChunk::None:
      break;
    case PictureChunk::Black:
      chunks.push_back(writer::chunk(FLI_BLACK, {}));
      break;
    case PictureChunk::LineDelta:
      chunks.push_back(writer::chunk(FLI_LC, coder_.line_delta_payload()));
      break;
    case PictureChunk::ByteRun:
      chunks.push_back(writer::chunk(FLI_BRUN, coder_.byte_run_payload()));
      break;
  }
  summary.data_bytes = 0;
  for (const writer::Bytes& c : chunks) summary.data_bytes += c.size();
  return chunks;
}

RecordSummary Encoder::add(const base::Picture& picture) {
  if (picture.width != PICTURE_WIDTH || picture.height != PICTURE_HEIGHT) {
    throw std::invalid_argument("a picture is 320 x 200 pixels");
  }
  next_.pixels.resize(PICTURE_BYTES);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::copy_n(picture.row(y), PICTURE_WIDTH,
                next_.pixels.begin() + static_cast<std::ptrdiff_t>(y * PICTURE_WIDTH));
  }
  next_.palette = six_bit_palette(picture.palette);
  RecordSummary summary;
  const std::vector<writer::Bytes> chunks = chunks_for(records_.empty() ? nullptr : &last_, next_, summary);
  if (!summary.fits()) return summary;
  records_.push_back(writer::frame(chunks));
  summaries_.push_back(summary);
  if (records_.size() == 1) first_ = next_;
  std::swap(last_, next_);  // next_'s storage is reused for the next picture
  return summary;
}

std::size_t Encoder::frames() const {
  const bool ring_given = records_.size() >= 2 && last_ == first_;
  return ring_given ? records_.size() - 1 : records_.size();
}

writer::Bytes Encoder::finish() {
  if (records_.empty()) throw std::logic_error("an FLI file needs a picture");
  if (frames() > MAX_FRAMES) throw std::logic_error("too many frames for an FLI file");
  std::vector<writer::Bytes> records = records_;
  if (frames() == records_.size()) {
    // The ring record: from the last picture back to the first. It is never
    // larger than the first record, which holds the first picture whole.
    RecordSummary summary;
    records.push_back(writer::frame(chunks_for(&last_, first_, summary)));
    if (!summary.fits()) throw std::logic_error("ring record larger than the first");
  }
  return writer::fli_file({.frames = static_cast<std::uint16_t>(frames()), .speed = speed_ticks_}, records);
}

}  // namespace fli::encode
