// The payloads of the chunks that show one 320 x 200 picture or carry one
// change of picture or palette, in as few bytes as their packets allow. Every
// chunk they make is an even number of bytes long by its packets alone, never
// by a pad byte, so that a reader that steps over a pad byte after an odd
// chunk, one that never does, and one that trusts every size field all find
// the same chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fli/format.h"
#include "fli/writer.h"

namespace fli::encode {

// Red, green and blue of each of the 256 entries, 0 to 63, as the file and
// the adapter's DAC hold them.
using Palette = std::array<std::uint8_t, PALETTE_ENTRIES * 3>;
// A picture's colour indices, row after row: PICTURE_BYTES of them.
using Pixels = std::span<const std::uint8_t>;

// The file's palette of `colours` (256 of 0xFFRRGGBB): the 6 high bits of
// each value.
Palette six_bit_palette(const std::uint32_t* colours);

// A colour chunk's payload that sets every entry.
writer::Bytes whole_palette_payload(const Palette& palette);

// A colour chunk's payload that turns `before` into `after`: only the entries
// that differ, except that an odd number of them takes one more (unchanged)
// entry to keep the chunk even, the one that costs least. Empty when the
// palettes are the same. Never larger than whole_palette_payload: C colours
// in P packets cost 2 + 2P + 3C bytes, with P + C at most 257.
writer::Bytes palette_change_payload(const Palette& before, const Palette& after);

// Finds the smallest byte-run and line-compressed codings of pictures: each
// row in the fewest bytes its packets allow, and when the rows add up to an
// odd length, the one row that turns it for the fewest bytes coded
// otherwise. Holds the working tables of the last plan of each kind, so that
// a size can be weighed before the bytes are made, and one coder reused for
// many pictures allocates its tables once.
class PictureCoder {
 public:
  PictureCoder();
  ~PictureCoder();
  PictureCoder(const PictureCoder&) = delete;
  PictureCoder& operator=(const PictureCoder&) = delete;

  // Plans the byte-run chunk of `picture`; returns its length in bytes,
  // chunk header included (always even).
  std::size_t plan_byte_run(Pixels picture);
  // The payload of the chunk last planned by plan_byte_run.
  writer::Bytes byte_run_payload() const;

  // Plans the line-compressed chunk that changes `before` into `after`, over
  // the band of lines from the first that changed to the last; returns its
  // length in bytes, chunk header included (always even), or 0 when no pixel
  // changed or no coding of even length exists.
  std::size_t plan_line_delta(Pixels before, Pixels after);
  // The payload of the chunk last planned by plan_line_delta.
  writer::Bytes line_delta_payload() const;

 private:
  struct Plans;
  std::unique_ptr<Plans> plans_;
};

}  // namespace fli::encode
