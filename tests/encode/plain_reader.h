// A second reading of FLI and FLC files, written from the format's plain
// meaning as readers outside this project take it, for checking that a file
// the project writes shows the same pictures to them as to the player. It
// trusts every size field, takes a packet of size 0 as a copy of no pixels
// that reads no byte, ends a byte-run row at the picture's width whatever
// its packet count says, and ignores that count. Where the player and such a
// reader could part ways, it notes the packet in `doubtful`: besides those,
// a colour packet of count 0 in FLC (256 to most readers, none to some), a
// chunk of odd length, a chunk whose packets end before its size does (but
// for one pad byte that makes it even), a record whose chunks do not fill
// it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunk_walks.h"

namespace fixture {

struct PlainReading {
  std::uint32_t width = 0, height = 0;
  // The picture and the palette after each frame record, in the file's
  // order; the palette as the file holds it (0 to 63 for FLI colour chunks).
  std::vector<Shown> shown;
  // Packets whose meaning depends on the reader: sizes of 0, byte-run rows
  // whose count byte is not their number of packets, and the others above.
  // One line each.
  std::vector<std::string> doubtful;
  // Why the reading stopped early; empty when it read every record.
  std::string failure;
};

PlainReading read_plainly(const std::vector<std::uint8_t>& file);

}  // namespace fixture
