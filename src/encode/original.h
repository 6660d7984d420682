// The file a new one is to replace (make --like): what of it a game or
// engine may read besides the pictures, read whole before anything is
// written, so that the new file may take its place, even at its own path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "fli/writer.h"

namespace fli::encode {

struct Original {
  bool flc = false;
  writer::Bytes header;  // its 128 bytes as stored
  // The pictures' size: 320 x 200 in FLI whatever the header says, the
  // header's in FLC.
  std::uint32_t width = 0, height = 0;
  std::uint16_t frames = 0;  // the header's frame count
  // The records before its first frame record (a prefix record, others),
  // byte for byte.
  std::vector<writer::Bytes> before_frames;
  // Each frame record's own delay word (bytes 8 and 9), in order; the ring
  // record's last when there is one.
  std::vector<std::uint16_t> delays;
  bool ring = false;  // whether a ring record follows the frames
  // The type of its colour chunks: FLC_COLOR_256 or FLI_COLOR (the
  // variant's own when it has none).
  std::uint16_t colour_chunk = 0;
};

// Reads the file at `path`. A file that cannot be read, that is cut inside
// its header or is of neither variant gives one line naming it.
base::Result<Original> read_original(const std::string& path);

}  // namespace fli::encode
