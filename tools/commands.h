// The three flitool commands as functions that read a file in process
// through the picture interface (pictures/pictures.h): an FLI file with the
// player's own loader, decoders and playback loop on the memory-only host, an
// FLC file with the FLC decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace flitool {

// Status of a run: 0 when it played to the end, 255 after a fault, whose
// message has already been written to standard error.
constexpr int STATUS_PLAYED = pictures::STATUS_READ;
constexpr int STATUS_FAULT = pictures::STATUS_FAULT;

using pictures::ChunkFacts;
using pictures::HeaderFacts;
using pictures::RecordFacts;
using pictures::Variant;

// Told of each step as reading takes it, so that output can follow the
// file and end where a fault stops it. record_decoded comes after each record
// read, and after each record an FLC reader skips (it has no number).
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
  // Every record the first pass reached, skipped ones included; after a
  // fault the last one may be undecoded.
  std::vector<RecordFacts> records;
};

// Reads the first pass of `path` and reports the header, every record and
// every chunk as reading meets them.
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
// the frame records the first pass holds.
using FramesProgress = std::function<void(std::uint32_t written, std::uint32_t total)>;

// The name of the picture after frame record `record` of the first pass.
std::string frame_file_name(std::uint32_t record);

// Writes the picture after each frame record of the first pass of `path`
// into `directory` (made when missing), as frame_0000.png, frame_0001.png, ...
FramesResult export_frames(const std::string& path, const std::string& directory,
                           const FramesProgress& progress = {});

struct GifRequest {
  std::uint32_t fps = 0;  // 0: the file's own delays
  int scale = 1;
  std::optional<std::uint8_t> transparent;
  bool once = false;
};

struct GifResult {
  int status = STATUS_PLAYED;
  std::uint32_t frames_written = 0;
  std::string write_error;     // set when the GIF could not be written; nothing is left then
  bool delays_raised = false;  // the file is faster than a GIF shows everywhere
};

// Writes every frame of the first pass of `path` but the ring record (which
// only leads back to the first picture) to the GIF `out`, with the file's
// delays or `request.fps`.
GifResult export_gif(const std::string& path, const std::string& out, const GifRequest& request,
                     const FramesProgress& progress = {});

}  // namespace flitool
