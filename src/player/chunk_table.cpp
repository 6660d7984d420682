/*
 * Builds a table indexed by chunk type that yields the decoder; types not assigned here keep the
 * value-initialised entry, so a lookup must allow for it.
 */
#include "decode/decoders.h"
#include "fli/records.h"
#include "player/player.h"

namespace fli {
namespace {

constexpr std::array<ChunkDecoder, 256> build_chunk_decoders() {
  std::array<ChunkDecoder, 256> table{};
  table[FLI_COLOR] = decode_color;
  table[FLI_LC] = decode_lc;
  table[FLI_BLACK] = decode_black;
  table[FLI_BRUN] = decode_brun;
  table[FLI_COPY] = decode_copy;
  return table;
}

}  // namespace

const std::array<ChunkDecoder, 256> chunk_decoders = build_chunk_decoders();

}  // namespace fli
