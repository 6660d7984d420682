// The three flitool commands as functions that run the system in process on
// the memory-only host: the player's own loader, decoders and playback loop,
// watched through the loop's observer and the console poll.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace flitool {

// Status of a run: 0 when it played to the end, 255 after a fault, whose
// message the system has already written to standard error.
constexpr int STATUS_PLAYED = 0;
constexpr int STATUS_FAULT = 255;

struct HeaderFacts {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;
  std::uint16_t record_count = 0;  // frames + 1, cut to 16 bits as the player does
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t speed = 0;  // at offset 16; playback does not use it
};

struct ChunkFacts {
  std::uint16_t type = 0;         // the type word; its low byte selects the decoder
  std::uint32_t size = 0;         // the chunk header's size field
  std::uint32_t file_offset = 0;  // where the chunk header starts
  // Bytes the loop moved over: header, payload and any pad byte. Set once
  // the chunk is decoded.
  std::uint32_t length_bytes = 0;
  bool decoded = false;
};

struct RecordFacts {
  std::uint32_t number = 0;  // in file order, the first is 0
  std::uint32_t file_offset = 0;
  std::uint32_t size = 0;  // the frame header's size field
  std::uint16_t magic = 0;
  std::uint16_t chunk_count = 0;
  std::vector<ChunkFacts> chunks;  // those the loop reached
  bool decoded = false;
};

// Told of each step as the loop takes it, so that output can follow the
// file and end where a fault stops it.
class InspectListener {
 public:
  virtual ~InspectListener() = default;
  virtual void header(const HeaderFacts&) {}
  virtual void record_started(const RecordFacts&) {}
  virtual void chunk_started(const RecordFacts&, const ChunkFacts&) {}
  virtual void chunk_decoded(const RecordFacts&, const ChunkFacts&) {}
  virtual void record_decoded(const RecordFacts&) {}
};

struct InspectResult {
  int status = STATUS_PLAYED;
  bool header_read = false;  // false when a fault came before playback
  HeaderFacts header;
  // Every record the first pass reached; after a fault the last one may be
  // undecoded.
  std::vector<RecordFacts> records;
};

// Plays the first pass of `path` and reports the header, every record and
// every chunk as the loop meets them.
InspectResult inspect_file(const std::string& path, InspectListener* listener = nullptr);

struct CheckResult {
  int status = STATUS_PLAYED;
  std::uint64_t records_decoded = 0;
  std::uint64_t chunks_decoded = 0;
  double seconds = 0;  // from opening the file to the end of playback
};

// Plays `passes` passes of `path` (at least 1) and times them.
CheckResult check_file(const std::string& path, std::uint64_t passes);

struct FramesResult {
  int status = STATUS_PLAYED;
  std::uint32_t frames_written = 0;
  std::string write_error;  // set when a picture could not be written; playback then stops
};

// Called after each picture is written with the number written so far and
// the records the first pass holds.
using FramesProgress = std::function<void(std::uint32_t written, std::uint32_t total)>;

// The name of the picture after record `record` of the first pass.
std::string frame_file_name(std::uint32_t record);

// Writes the picture after each record of the first pass of `path` into the
// existing directory `directory`, as frame_0000.png, frame_0001.png, ...
FramesResult export_frames(const std::string& path, const std::string& directory,
                           const FramesProgress& progress = {});

}  // namespace flitool
