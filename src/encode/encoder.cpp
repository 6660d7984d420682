/*
 * Turns pictures into frame records, each one coded as the change from the picture before it.
 * Adding a picture compares it with the last one kept, weighs the possible chunks by their planned
 * sizes, and makes bytes only for the kind chosen. The first and last pictures are both held,
 * since the closing record leads from one to the other. Finishing needs at least one picture and
 * joins the stored records, plus that closing record where needed, under a file header.
 */
#include "encode/encoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "fli/records.h"

namespace fli::encode {

Encoder::Encoder(std::uint16_t speed_ticks) : speed_ticks_(speed_ticks) {}

std::vector<writer::Bytes> Encoder::chunks_for(const FilePicture* before, Pixels pixels,
                                               const Palette& palette, RecordSummary& summary) {
  std::vector<writer::Bytes> chunks;
  if (!before) {
    chunks.push_back(writer::chunk(FLI_COLOR, whole_palette_payload(palette)));
  } else if (writer::Bytes change = palette_change_payload(before->palette, palette); !change.empty()) {
    chunks.push_back(writer::chunk(FLI_COLOR, change));
  }
  // Read while the list can hold only a colour chunk; after the picture chunk is pushed it would
  // no longer tell the two apart.
  summary.palette = !chunks.empty();

  PictureChunk kind = PictureChunk::ByteRun;
  std::size_t picture_bytes = 0;
  // Tested before the black case, so a black picture after a black one costs no chunk. Without
  // `before`, even an all-zero picture is drawn as a byte run.
  if (before && std::equal(pixels.begin(), pixels.end(), before->pixels.begin(), before->pixels.end())) {
    kind = PictureChunk::None;
  } else if (before && std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 0; })) {
    kind = PictureChunk::Black;
  } else {
    // A byte-run picture holds at least 7 bytes a row (a row needs three
    // fills at least), so a smaller delta spares planning one.
    constexpr std::size_t LEAST_BYTE_RUN = CHUNK_HEADER_BYTES + PICTURE_HEIGHT * 7;
    const std::size_t delta_bytes = before ? coder_.plan_line_delta(before->pixels, pixels) : 0;
    // A planned size of 0 means no usable delta, so it must not win as the smallest.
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
      // The coder gives the payload of its latest delta plan, so no other delta may be planned
      // between the choice and this call.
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
  // The pixels are coded where they lie when their rows are one block, and
  // kept once the record is made, as the next record's starting point.
  Pixels pixels;
  if (picture.stride == PICTURE_WIDTH) {
    pixels = Pixels(picture.indices, PICTURE_BYTES);
  } else {
    gathered_.resize(PICTURE_BYTES);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      std::copy_n(picture.row(y), PICTURE_WIDTH,
                  gathered_.begin() + static_cast<std::ptrdiff_t>(y * PICTURE_WIDTH));
    }
    pixels = gathered_;
  }
  const Palette palette = six_bit_palette(picture.palette);
  RecordSummary summary;
  const std::vector<writer::Bytes> chunks =
      chunks_for(records_.empty() ? nullptr : &last_, pixels, palette, summary);
  // The stored records and the first and last pictures change only past this point, so after a
  // refusal the next picture is still coded from the last one accepted.
  if (!summary.fits()) return summary;
  records_.push_back(writer::frame(chunks));
  summaries_.push_back(summary);
  last_.pixels.assign(pixels.begin(), pixels.end());
  last_.palette = palette;
  if (records_.size() == 1) first_ = last_;
  return summary;
}

std::size_t Encoder::frames(bool ring) const {
  // Pictures A, B, A make 2 frames, the third record being the ring; A, B also make 2, with the
  // ring still to be added. A lone picture trivially equals itself, hence the minimum of two.
  const bool ring_given = ring && records_.size() >= 2 && last_ == first_;
  return ring_given ? records_.size() - 1 : records_.size();
}

writer::Bytes Encoder::finish() {
  if (frames() > MAX_FRAMES) throw std::logic_error("too many frames for an FLI file");
  return writer::fli_file({.frames = static_cast<std::uint16_t>(frames()), .speed = speed_ticks_},
                          records(true));
}

std::vector<writer::Bytes> Encoder::records(bool ring) {
  if (records_.empty()) throw std::logic_error("an FLI file needs a picture");
  std::vector<writer::Bytes> records = records_;
  // Equal counts mean the last stored record is not already the ring. For a single picture the
  // ring record has no chunks.
  if (ring && frames(true) == records_.size()) {
    // The ring record: from the last picture back to the first. It is never
    // larger than the first record, which holds the first picture whole.
    RecordSummary summary;
    records.push_back(writer::frame(chunks_for(&last_, first_.pixels, first_.palette, summary)));
    if (!summary.fits()) throw std::logic_error("ring record larger than the first");
  }
  return records;
}

}  // namespace fli::encode
