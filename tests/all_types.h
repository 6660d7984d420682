// A file using every chunk type, built by the library's writer, and the
// picture and palette after each of its records worked out here rather than
// by the player: for the tests of the export jobs and of flitool.
#pragma once

#include <cstdint>
#include <vector>

#include "fli/writer.h"

namespace fixture {

// A file using every chunk type, and the picture and palette after each of
// its records, worked out here rather than by the player.
struct AllTypes {
  fli::writer::Bytes file;
  std::vector<fli::writer::Bytes> records;
  std::vector<std::vector<std::uint8_t>> pictures;  // the visible 320 x 200 bytes
  std::vector<std::vector<std::uint8_t>> dacs;
};

AllTypes all_types_file();

}  // namespace fixture
