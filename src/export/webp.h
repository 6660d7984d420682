// The webp exporter: a whole file as an animated WebP, lossless, every pixel
// exactly the frame's colour, each frame's duration in whole milliseconds.
#pragma once

#include <cstdint>
#include <optional>

#include "export/exporter.h"
#include "export/frame_durations.h"
#include "export/upscale.h"
#include "formats/webp/webp_writer.h"

namespace exporter {

struct WebpRequest {
  std::uint32_t scale = 1;
  bool once = false;  // plays once; otherwise loops for ever
};

// Where the time of an animated or video export went besides reading, for
// the benchmarks.
struct WritingTimes {
  std::int64_t conversion_ns = 0;  // pictures into the format's pixels
  std::int64_t encoding_ns = 0;    // the encoder and its container
};

// Writes into one output, the WebP, whole at the end.
class WebpExporter final : public Exporter {
 public:
  explicit WebpExporter(const WebpRequest& request) : request_(request) {}

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return frames_; }

  WritingTimes times() const;

 private:
  WebpRequest request_;
  std::string out_;
  FrameDurations durations_;
  Upscaler upscale_;
  std::uint32_t frames_ = 0;
  std::optional<formats::webp::AnimationWriter> writer_;
};

}  // namespace exporter
