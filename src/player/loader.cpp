/*
 * Fills the shared frame buffer from the animation stream and turns short reads into faults that
 * name the current record. The playback loop sets frame_number beforehand, since the messages
 * print it.
 */
#include "player/loader.h"

#include <algorithm>
#include <cstring>

#include "player/fault.h"

namespace fli {

std::FILE* animation_file = nullptr;
std::uint32_t frame_number = 0;

void data_overrun() { fault("\n CHUNK data overruns frame %u", static_cast<unsigned>(frame_number)); }

void unexpected_end_of_file() {
  fault("\n Unexpected end of file in frame %u", static_cast<unsigned>(frame_number));
}

void load_frame_data(std::uint16_t length) {
  if (length > MAX_FRAME_DATA) {
    fault("\n Frame size of %u too big (max %u).", static_cast<unsigned>(length),
          static_cast<unsigned>(MAX_FRAME_DATA));
  }
  std::size_t placed = 0;
  while (placed < length) {
    // Within the limit, 25000 bytes are read as 20000 and then 5000.
    std::size_t piece = std::min<std::size_t>(length - placed, READ_PIECE);
    if (std::fread(frame_data + placed, 1, piece, animation_file) != piece) unexpected_end_of_file();
    placed += piece;
  }
  // Set only once every byte has arrived, so a fault partway leaves the old length and position.
  data_length = length;
  data_pos = 0;
}

void reset_frame_data() {
  if (animation_file) std::fclose(animation_file);
  animation_file = nullptr;
  file_header = FliHeader{};
  std::memset(frame_data, 0, sizeof frame_data);
  data_pos = 0;
  data_length = 0;
  frame_number = 0;
}

}  // namespace fli
