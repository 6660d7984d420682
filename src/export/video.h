// The video exporter: a whole file as H.264 in MP4 or Matroska, VP9 in
// WebM, or FFV1 in Matroska, lossless.
#pragma once

#include <cstdint>
#include <optional>

#include "export/exporter.h"
#include "export/frame_durations.h"
#include "export/webp.h"
#include "formats/video/video_writer.h"

namespace exporter {

struct VideoRequest {
  formats::video::Container container = formats::video::Container::Mp4;
  std::uint32_t scale = 0;  // 0: 2 for 4:2:0, 1 for 4:4:4 and lossless
  std::optional<int> crf;   // the codec's default when not given
  bool yuv444 = false;
  bool lossless = false;  // FFV1 in Matroska, every pixel exact
};

// Writes into one output as frames come; the video's own conversion scales
// (formats/video/yuv.h), so that each source pixel covers whole chroma
// samples.
class VideoExporter final : public Exporter {
 public:
  explicit VideoExporter(const VideoRequest& request) : request_(request) {}
  ~VideoExporter() override;

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return frames_; }
  void release_outputs() override { writer_.reset(); }

  WritingTimes times() const;

 private:
  VideoRequest request_;
  FileFacts facts_;
  base::OutputFile* out_ = nullptr;
  FrameDurations durations_;
  std::uint32_t frames_ = 0;
  std::optional<formats::video::VideoWriter> writer_;
};

}  // namespace exporter
