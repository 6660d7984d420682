/*
 * Plays the first pass of an FLI file and keeps the visible picture and DAC after each record, so
 * that ways of finding chunks can be compared. walk_records either lets the player run and samples
 * the screen at its polls, or resets the system, enters graphics mode and steps through the
 * records with the project's decoders. The hand walk shares globals with those decoders:
 * frame_data, data_length and data_pos must describe the record before one is called. A stop is
 * told in Walk::failure, beside the screens kept so far.
 */
#include "chunk_walks.h"

#include <gtest/gtest.h>

#include "display/screen.h"
#include "player/fault.h"
#include "player/loader.h"
#include "player/player.h"
#include "test_support.h"

namespace fixture {
namespace {

Shown shown_now() { return {visible_picture(), dac_copy()}; }

// This project's player, unattended: the poll after record k sees its picture.
Walk walk_with_the_player(const fli::writer::Bytes& file) {
  Walk walk;
  auto on_poll = [&walk] {
    // A further poll with no new record finds the two counts equal and adds nothing.
    if (fli::playback_counts.records_decoded > walk.shown.size()) walk.shown.push_back(shown_now());
  };
  const RunResult run = run_player_on(file, {.key_after_passes = 1}, poll_observer(on_poll));
  if (run.status != 0) walk.failure = "the player stopped:" + run.error_output;
  return walk;
}

// The decoders driven here, record by record, with the chunks found `way`.
void walk_by_hand(const fli::writer::Bytes& file, ChunkWalk way, Walk& walk) {
  if (file.size() < fli::FLI_HEADER_BYTES) {
    walk.failure = "no header";
    return;
  }
  std::uint8_t header[fli::FLI_HEADER_BYTES];
  std::copy(file.begin(), file.begin() + fli::FLI_HEADER_BYTES, header);
  fli::file_header = fli::parse_fli_header(header);
  std::size_t offset = fli::FLI_HEADER_BYTES;
  // The bound is inclusive: with frames = 2, records 0 and 1 are followed by ring record 2, which
  // leads back to the first picture.
  for (std::uint32_t record = 0; record <= fli::file_header.frames; ++record) {
    // As in the player, a file may end where a frame header would begin.
    if (offset == file.size()) return;
    if (offset + fli::FRAME_HEADER_BYTES > file.size()) {
      walk.failure = "the file ends before record " + std::to_string(record);
      return;
    }
    const fli::FrameHeader frame = fli::parse_frame_header(file.data() + offset);
    // A size below the header's makes this wrap to a huge value; the next test returns before it
    // is used.
    const std::size_t data_bytes = frame.size - fli::FRAME_HEADER_BYTES;
    if (frame.size < fli::FRAME_HEADER_BYTES || data_bytes > fli::MAX_FRAME_DATA ||
        offset + frame.size > file.size()) {
      walk.failure = "record " + std::to_string(record) + " has a bad size";
      return;
    }
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset + fli::FRAME_HEADER_BYTES), data_bytes,
                fli::frame_data);
    fli::data_length = static_cast<std::uint16_t>(data_bytes);
    fli::data_pos = 0;
    fli::frame_number = record;
    for (std::uint16_t c = 0; c < frame.chunks; ++c) {
      const std::uint16_t start = fli::data_pos;
      const fli::ChunkHeader chunk = fli::parse_chunk_header(fli::take_bytes(fli::CHUNK_HEADER_BYTES));
      // Only the low byte picks the decoder, so 0x010B would run the one for 0x0B.
      const fli::ChunkDecoder decoder = fli::chunk_decoders[chunk.type & 0xFF];
      if (!decoder) {
        walk.failure =
            "record " + std::to_string(record) + ": unknown chunk type " + std::to_string(chunk.type);
        return;
      }
      decoder();
      // The decoder has already left data_pos where it stopped reading. Here the size field
      // overrides that, counted from the chunk's header, so a pad byte within the size is passed
      // over.
      if (way == ChunkWalk::SizeFields) {
        if (start + chunk.size > fli::data_length) {
          walk.failure = "record " + std::to_string(record) + ": a chunk's size passes the record";
          return;
        }
        fli::data_pos = static_cast<std::uint16_t>(start + chunk.size);
      } else {
        walk.chunks.push_back(
            {record, chunk.type, chunk.size, static_cast<std::uint32_t>(fli::data_pos - start)});
      }
    }
    if (fli::data_pos != fli::data_length) {
      walk.failure = "record " + std::to_string(record) + ": " +
                     std::to_string(fli::data_length - fli::data_pos) + " bytes after its last chunk";
      return;
    }
    walk.shown.push_back(shown_now());
    offset += frame.size;
  }
}

}  // namespace

Walk walk_records(const fli::writer::Bytes& file, ChunkWalk way) {
  if (way == ChunkWalk::ThisPlayer) return walk_with_the_player(file);
  Walk walk;
  reset_system();
  if (fli::enter_graphics() != 1) {
    walk.failure = "no screen";
    return walk;
  }
  // gtest allows one stderr capture at a time, so ProgramExit is caught below to let this one be
  // closed.
  testing::internal::CaptureStderr();
  try {
    walk_by_hand(file, way, walk);
  } catch (const fli::ProgramExit&) {
    walk.failure = "fault:";
  }
  const std::string message = testing::internal::GetCapturedStderr();
  walk.failure += walk.failure.empty() ? "" : message;
  reset_system();
  return walk;
}

}  // namespace fixture
