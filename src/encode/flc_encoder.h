// Pictures of any size into the frame records of an FLC file: the first
// record sets the whole palette and draws the first picture; each later one
// takes the smallest chunk that changes the picture before into its own
// (none, a word-oriented delta, a byte-run picture, a black picture or the
// pixels copied whole), with a colour chunk of the runs of entries that
// changed when the palette did. Records have no size limit here. The file's
// header and any records before the frames are the caller's (make.cpp),
// assembled by the library's writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/picture.h"
#include "encode/chunk_coder.h"
#include "fli/writer.h"

namespace fli::encode {

// A colour chunk's payload that turns `before` (null: nothing set yet, so
// every entry) into `after`: a packet for each run of entries that changed,
// none of count 0 (a run of all 256 is two packets of 128); empty when
// nothing changed. Values are stored as given.
writer::Bytes colour_runs_payload(const Palette* before, const Palette& after);

class FlcEncoder {
 public:
  // `colour_chunk`: FLC_COLOR_256 (8-bit values) or FLI_COLOR (the high 6
  // bits of each value).
  FlcEncoder(std::uint32_t width, std::uint32_t height, std::uint16_t colour_chunk = FLC_COLOR_256);

  // Codes the record that shows `picture`, which must be width x height,
  // after the pictures added before.
  void add(const base::Picture& picture);
  std::size_t pictures_added() const { return records_.size(); }
  // The type of the chunk that draws each record's picture, 0 for none: 7,
  // 13, 15 or 16.
  const std::vector<std::uint16_t>& picture_chunks() const { return picture_chunks_; }

  // The frames the file will hold: with a ring record, the pictures added
  // less the last when it equals the first (of two or more), which is then
  // the ring picture; without, every picture.
  std::size_t frames(bool ring) const;
  // The frame records, and with `ring` the ring record that leads from the
  // last picture back to the first. At least one picture must have been
  // added; the records are handed over, and the encoder is then empty.
  std::vector<writer::Bytes> finish(bool ring);

 private:
  struct FilePicture {
    std::vector<std::uint8_t> pixels;  // width * height indices, row after row
    Palette palette{};
    bool operator==(const FilePicture&) const = default;
  };
  std::vector<writer::Bytes> chunks_for(const FilePicture* before, const FilePicture& now,
                                        std::uint16_t& picture_chunk) const;

  std::uint32_t width_, height_;
  std::uint16_t colour_chunk_;
  FilePicture first_, last_, now_;
  std::vector<writer::Bytes> records_;
  std::vector<std::uint16_t> picture_chunks_;
};

}  // namespace fli::encode
