// The one shape of every export. The runner (export/runner.h) checks the
// outputs, opens the input once and reads it; an exporter is told of the
// file, then of each frame with its picture and its exact time, and at the
// end writes into its outputs, which the runner commits together. frames,
// gif, webp, video, sheet and thumbnail are exporters.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/output_file.h"
#include "base/picture.h"
#include "base/result.h"
#include "pictures/pictures.h"

namespace exporter {

// `error`, naming the output `file` when it names no file of its own.
inline base::Error naming(base::Error error, const std::string& file) {
  if (error.file.empty()) error.file = file;
  return error;
}

// Told of the frames done so far and of the number expected.
using Progress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// What an exporter knows before the first frame: the header, and the size
// and shape the pictures are shown at (an FLI file's are 320 x 200 whatever
// its header says, as the player shows them).
struct FileFacts {
  std::string input;  // as named
  pictures::HeaderFacts header;
  // The frames the export takes: the header's count, or that of the range
  // asked (the ring record aside).
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  base::PixelAspect pixel;
};

// A frame's place and its time, exact: the format rounds it to its own unit
// (export/frame_durations.h).
struct FrameTime {
  std::uint32_t number = 0;  // of the frame record, from 0
  pictures::FrameDelay duration;
  // For the first frame of a range that starts later, the delays of the
  // frames before it, from frame 0; else empty. Each exporter rounds its
  // times as over the whole file (export/frame_durations.h takes these), so
  // that a frame keeps its duration within the whole file.
  std::span<const pictures::FrameDelay> skipped;
  // The record as read, valid during the call, for an exporter that looks
  // only at what the record changed (the thumbnail's one-colour test).
  const pictures::RecordFacts* record = nullptr;
};

// Whether the reading goes on after a call.
enum class Reading { Go, Stop };

// The outputs of an export, in the order the command names them: opened
// before reading and committed together once end() has written them.
using Outputs = std::span<base::OutputFile>;

class Exporter {
 public:
  virtual ~Exporter() = default;

  // Checks of its own before anything is read, after the runner's checks of
  // every output (the frames folder's pictures).
  virtual base::Status prepare(const std::string& /*input*/) { return {}; }

  // Once the header is read, before any frame is decoded.
  virtual base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) = 0;

  // Each frame record of the first pass but the ring record, unless
  // takes_every_record().
  virtual base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) = 0;

  // Once the reading has ended without a fault (or with one, when
  // keeps_after_fault() says so): the rest of the outputs' bytes.
  virtual base::Status end(Outputs outputs) = 0;

  // Lets go of the outputs, which are closed next: whatever the exporter
  // still holds that writes into them is ended here, after end() or on any
  // way out before it.
  virtual void release_outputs() {}

  // Frames finished so far, for progress; those given, unless writing lags.
  virtual std::uint32_t frames_done() const = 0;

  // The ring record too, and every later record (frames, thumbnail).
  virtual bool takes_every_record() const { return false; }
  // Records that readers skip, given no picture: the reading stops after
  // this many (a thumbnail's work is bounded).
  virtual std::uint32_t most_skipped_records() const { return UINT32_MAX; }
  // Whether what was taken before a fault in the file is still written.
  virtual bool keeps_after_fault() const { return false; }
};

}  // namespace exporter
