// The entry point and the playback loop.
#pragma once

#include <array>
#include <cstdint>

#include "fli/records.h"

namespace fli {

// A chunk decoder reads its payload at data_pos and leaves data_pos past it.
using ChunkDecoder = void (*)();
// Indexed by chunk type code; null where a code has no decoder.
extern const std::array<ChunkDecoder, 256> chunk_decoders;

extern std::uint16_t record_count;
extern std::uint32_t restart_pos;
extern bool first_pass;

// What playback has done so far, for tools and tests.
struct PlaybackCounts {
  std::uint64_t records_decoded = 0;
  std::uint64_t chunks_decoded = 0;
  std::uint64_t passes_completed = 0;
};
extern PlaybackCounts playback_counts;

// Where a tool or test may watch the loop: chunks are found only by decoding
// the ones before them, so the loop is the one place that knows where each
// begins and ends. Each pointer is null unless set, and is called with
// `context`, the watcher's own state; positions are data_pos.
struct PlaybackObserver {
  void* context = nullptr;
  // After a record's frame header is read, before its magic is checked.
  void (*record_started)(void* context, std::uint32_t record, std::uint32_t file_offset,
                         const FrameHeader& header) = nullptr;
  // After a chunk header is passed over, before its decoder is looked up.
  void (*chunk_started)(void* context, const ChunkHeader& header, std::uint16_t start_pos) = nullptr;
  // After a chunk is decoded and any pad byte stepped over: the next chunk
  // header is expected at end_pos.
  void (*chunk_decoded)(void* context, const ChunkHeader& header, std::uint16_t start_pos,
                        std::uint16_t end_pos) = nullptr;
  // At every console poll of unattended playback (unattended.h), before the
  // script's key: before each record, and after each pass. At most one record
  // is decoded between polls, so the poll after record k is decoded sees its
  // picture. It may queue_key() to end playback.
  void (*console_polled)(void* context) = nullptr;
};
extern PlaybackObserver playback_observer;

// The whole program: checks the command line, opens the file and plays it.
// Returns the exit status; a fault throws ProgramExit after its message.
int fliplayer_main(int argc, char** argv);

// Plays animation_file from its start: reads the file header, checks it,
// enters graphics and runs passes until a key is waiting. Returns 0.
int play_animation();

// Decodes the `chunks` chunks of the record loaded in frame_data, from
// data_pos: what the loop does with each record once it is loaded.
void decode_chunks(std::uint16_t chunks);

// Back to the state at program start, closing the animation file.
void reset_player();

// Every module and the emulated machine back to their state at program start,
// so that tools and tests can play one file after another in one process.
void reset_system();

}  // namespace fli
