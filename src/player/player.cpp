#include "player/player.h"

#include "decode/decoders.h"
#include "display/screen.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/fault.h"
#include "player/loader.h"

namespace fli {

std::uint16_t record_count = 0;
std::uint32_t restart_pos = 0;
bool first_pass = false;
PlaybackCounts playback_counts;
PlaybackObserver playback_observer;

namespace {

FrameHeader frame_header;

// The animation file's stream buffer. Most records are a few KiB or less: with
// the C library's default of one block, nearly every record would cost a read
// from the system; with this one a read brings in many records.
char file_buffer[64 * 1024];

// Returns false when the file ends inside the header.
bool read_file_header() {
  std::uint8_t bytes[FLI_HEADER_BYTES] = {};
  // A short header keeps zeros where nothing was read, so that its magic is
  // judged before its length.
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, animation_file);
  file_header = parse_fli_header(bytes);
  return got == sizeof bytes;
}

// Reads the next frame header; false when the file ends exactly before it.
bool read_frame_header() {
  std::uint8_t bytes[FRAME_HEADER_BYTES];
  std::size_t got = std::fread(bytes, 1, sizeof bytes, animation_file);
  if (got == 0 && !std::ferror(animation_file)) return false;
  if (got != sizeof bytes) unexpected_end_of_file();
  frame_header = parse_frame_header(bytes);
  return true;
}

// Plays records first..record_count-1, ending early when a key is waiting or
// the file ends where a frame header should begin.
void play_pass(std::uint16_t first) {
  for (std::uint32_t record = first; record < record_count; ++record) {
    if (platform::key_waiting()) return;
    if (first_pass && record == 1) {
      first_pass = false;
      restart_pos = static_cast<std::uint32_t>(std::ftell(animation_file));
    }
    frame_number = record;
    if (!read_frame_header()) return;
    if (playback_observer.record_started) {
      const long file_offset = std::ftell(animation_file) - static_cast<long>(FRAME_HEADER_BYTES);
      playback_observer.record_started(playback_observer.context, record,
                                       static_cast<std::uint32_t>(file_offset), frame_header);
    }
    if (frame_header.magic != FRAME_MAGIC) {
      fault("\n Frame Magic number of %x not known", static_cast<unsigned>(frame_header.magic));
    }
    load_frame_data(static_cast<std::uint16_t>((frame_header.size & 0xFFFF) - FRAME_HEADER_BYTES));
    decode_chunks(frame_header.chunks);
    ++playback_counts.records_decoded;
  }
}

}  // namespace

void decode_chunks(std::uint16_t chunks) {
  for (std::uint16_t chunk = 0; chunk < chunks; ++chunk) {
    const std::uint16_t chunk_start = data_pos;
    const ChunkHeader header = parse_chunk_header(take_bytes(CHUNK_HEADER_BYTES));
    if (playback_observer.chunk_started)
      playback_observer.chunk_started(playback_observer.context, header, chunk_start);
    const auto type = static_cast<std::uint8_t>(header.type & 0xFF);
    const ChunkDecoder decoder = chunk_decoders[type];
    if (!decoder) {
      fault("\n CHUNK type of %x unknown",
            static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int8_t>(type))));
    }
    decoder();
    ++playback_counts.chunks_decoded;
    // Stored files pad each chunk to an even length; step over the pad byte.
    const std::uint32_t consumed = static_cast<std::uint32_t>(data_pos - chunk_start);
    if (header.size == consumed + 1 && data_pos < data_length) ++data_pos;
    if (playback_observer.chunk_decoded) {
      playback_observer.chunk_decoded(playback_observer.context, header, chunk_start, data_pos);
    }
  }
}

int play_animation() {
  std::setvbuf(animation_file, file_buffer, _IOFBF, sizeof file_buffer);
  const bool whole_header = read_file_header();
  record_count = static_cast<std::uint16_t>(file_header.frames + 1);
  if (file_header.magic != FLI_MAGIC) {
    fault("\n FLI Magic number of %x not known", static_cast<unsigned>(file_header.magic));
  }
  if (!whole_header) fault("\n Unexpected end of file in file header");
  if (!enter_graphics()) fault("\n Unable to setup screen");

  first_pass = true;
  play_pass(0);
  ++playback_counts.passes_completed;
  while (!platform::key_waiting()) {
    // A first pass that ended before record 1 never took restart_pos: later
    // passes then have nothing to play.
    if (record_count >= 2 && !first_pass) {
      std::fseek(animation_file, static_cast<long>(restart_pos), SEEK_SET);
      play_pass(1);
    }
    ++playback_counts.passes_completed;
  }

  restore_video();
  // The keys waiting when playback ended are discarded, and no more: asking
  // for more would read standard input, which may never end (a pipe from a
  // program that writes for ever), and this loop with it.
  for (std::size_t keys = platform::keys_queued(); keys > 0; --keys) platform::read_key();
  return 0;
}

int fliplayer_main(int argc, char** argv) {
  if (argc != 2) fault("\n usage: %s filename", argc > 0 && argv[0] ? argv[0] : "");
  // Read-only: the player must play files on read-only media.
  animation_file = std::fopen(argv[1], "rb");
  if (!animation_file) fault("\n Unable to open input file %s", argv[1]);
  return play_animation();
}

void reset_player() {
  reset_frame_data();
  record_count = 0;
  restart_pos = 0;
  first_pass = false;
  playback_counts = PlaybackCounts{};
  playback_observer = PlaybackObserver{};
  frame_header = FrameHeader{};
}

void reset_system() {
  reset_player();
  reset_display();
  reset_decoders();
  platform::reset_machine();
}

}  // namespace fli
