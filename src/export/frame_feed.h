// The reading shared by the WebP, video and sprite-sheet exports: the first
// pass of a file, every frame record but the ring record (which only leads
// back to the first picture), each picture handed on with its duration.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/picture.h"
#include "base/result.h"
#include "export/frame_durations.h"
#include "pictures/pictures.h"

namespace exporter {

// Frames handed on so far, of the frames the file says it holds.
using ShareProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// What an export of a whole file did. A reading that met a fault in the file
// has written its one-line message to standard error and leaves
// `read_status` at pictures::STATUS_FAULT; nothing is written then.
struct ShareResult {
  int read_status = pictures::STATUS_READ;
  std::uint32_t frames_written = 0;
  std::int64_t duration_ms = 0;
  // Where the time went besides reading: pictures into the format's pixels,
  // and the encoder with its container.
  std::int64_t conversion_ns = 0;
  std::int64_t encoding_ns = 0;
};

// `error`, naming `file` when it names none.
inline base::Error naming(base::Error error, const std::string& file) {
  if (error.file.empty()) error.file = file;
  return error;
}

// The size of the pictures a file gives: an FLI file's are 320 x 200
// whatever its header says, as the player shows them.
std::uint32_t picture_width(const pictures::HeaderFacts& header);
std::uint32_t picture_height(const pictures::HeaderFacts& header);

class FrameFeed : public pictures::PictureSink {
 public:
  // `fps` 0 keeps the file's own delays.
  FrameFeed(std::uint32_t fps, const ShareProgress& progress) : fps_(fps), progress_(progress) {}

  void header(const pictures::HeaderFacts& header) override;
  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override;

  // Reads `path` through this feed: the first failure of begin() or take()
  // stops it, and is what the returned status holds.
  base::Status read(const std::string& path, ShareResult& result);

  const pictures::HeaderFacts& facts() const { return header_; }

 protected:
  // Before the first frame, with the header and that frame's delay. Refuses
  // to go on by returning an error.
  virtual base::Status begin(const pictures::HeaderFacts& header,
                             const pictures::FrameDelay& first_delay) = 0;
  virtual base::Status take(const base::Picture& picture, std::int64_t duration_ms) = 0;

 private:
  std::uint32_t fps_;
  const ShareProgress& progress_;
  pictures::HeaderFacts header_;
  FrameDurations durations_;
  std::uint32_t frames_ = 0;
  bool begun_ = false;
  base::Status status_;
};

}  // namespace exporter
