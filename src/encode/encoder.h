// Pictures into the records of an FLI file: the first record sets the whole
// palette and draws the first picture as a byte-run picture; each later one
// takes the smallest chunk that changes the screen from the picture before
// (none, a line-compressed delta over the lines that changed, a byte-run
// picture, or a black screen), with a colour chunk of the entries that
// changed when the palette did; the ring record leads from the last picture
// back to the first. Files are assembled by the library's writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/picture.h"
#include "encode/chunk_coder.h"
#include "fli/writer.h"

namespace fli::encode {

// The header's frame count is 16 bits, and the player counts frames + 1
// records in 16 bits.
constexpr std::size_t MAX_FRAMES = 65534;

// What a record holds to change the screen's picture.
enum class PictureChunk { None, LineDelta, ByteRun, Black };

struct RecordSummary {
  PictureChunk picture = PictureChunk::None;
  bool palette = false;  // whether it holds a colour chunk
  // Its chunks' bytes: what the player loads as the record's frame data.
  std::size_t data_bytes = 0;
  bool fits() const { return data_bytes <= MAX_FRAME_DATA_BYTES; }
};

class Encoder {
 public:
  // `speed_ticks`: the header's speed, in 1/70 s a frame.
  explicit Encoder(std::uint16_t speed_ticks = 5);

  // Codes the record that shows `picture` (320 x 200; its colours keep the
  // 6 high bits of each value, as the file does) after the pictures added
  // before. A record whose data would pass MAX_FRAME_DATA_BYTES is not added:
  // the summary says what it needs, and the encoder stays as it was.
  RecordSummary add(const base::Picture& picture);
  std::size_t pictures_added() const { return records_.size(); }
  // The summary of each record added, in order.
  const std::vector<RecordSummary>& summaries() const { return summaries_; }

  // The frames the file will hold: the pictures added, less the last when
  // it equals the first (of two or more), which is then the ring picture.
  // Without a ring record (`ring` false), every picture is a frame.
  std::size_t frames(bool ring = true) const;
  // The whole file: header, records and ring record. At least one picture
  // must have been added, and frames() must be at most MAX_FRAMES.
  writer::Bytes finish();
  // The frame records, and with `ring` the ring record that leads from the
  // last picture back to the first, for a file whose header is made
  // elsewhere.
  std::vector<writer::Bytes> records(bool ring);

 private:
  // A picture as the file holds it: indices, and 6-bit palette values.
  struct FilePicture {
    std::vector<std::uint8_t> pixels;  // PICTURE_BYTES colour indices, row after row
    Palette palette{};
    bool operator==(const FilePicture&) const = default;
  };

  // The record from `before` (null: the empty screen) to `pixels` in `palette`.
  std::vector<writer::Bytes> chunks_for(const FilePicture* before, Pixels pixels, const Palette& palette,
                                        RecordSummary& summary);

  std::uint16_t speed_ticks_;
  PictureCoder coder_;
  std::vector<std::uint8_t> gathered_;  // the rows of a picture whose rows are apart
  FilePicture first_, last_;
  std::vector<writer::Bytes> records_;
  std::vector<RecordSummary> summaries_;
};

}  // namespace fli::encode
