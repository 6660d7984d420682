#include "player/player.h"

namespace fli {

const ChunkDecoder chunk_decoders[256] = {};

}  // namespace fli
