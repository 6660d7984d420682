// The three ways readers find the chunks of an FLI record, for checking that
// a file reads alike in all of them: the decoders' own walk, where each chunk
// begins where the decoder of the one before stopped and no pad byte is ever
// stepped over; this project's player, which steps over one when a chunk's
// size says so; and a reader that trusts every chunk's size field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fli/writer.h"

namespace fixture {

enum class ChunkWalk { DecoderEnds, ThisPlayer, SizeFields };

// The screen after one record: the visible picture and the DAC.
struct Shown {
  std::vector<std::uint8_t> picture;
  std::vector<std::uint8_t> dac;
  bool operator==(const Shown&) const = default;
};

struct ChunkSeen {
  std::uint32_t record = 0;
  std::uint16_t type = 0;
  std::uint32_t size = 0;        // the chunk header's size field
  std::uint32_t read_bytes = 0;  // what its decoder read, header included
};

struct Walk {
  std::vector<Shown> shown;  // after each record of the first pass
  // Every chunk met, in order (the walk by the decoders' ends only).
  std::vector<ChunkSeen> chunks;
  // Why the walk stopped early: a fault, an unknown chunk, a chunk that
  // leaves bytes of its record unread. Empty when it played through.
  std::string failure;
};

// Plays the first pass of `file` on the memory-only host, finding chunks the
// given way.
Walk walk_records(const fli::writer::Bytes& file, ChunkWalk way);

}  // namespace fixture
