// A whole file as a video: H.264 in MP4 or Matroska, VP9 in WebM, chosen by
// the output's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/output_file.h"
#include "base/result.h"
#include "export/frame_feed.h"
#include "formats/video/video_writer.h"

namespace exporter {

struct VideoRequest {
  // The container; when not given, out's extension chooses it (a stream
  // such as standard output, "-", has none).
  std::optional<formats::video::Container> container;
  std::uint32_t scale = 0;  // 0: 2 for 4:2:0, 1 for 4:4:4
  std::optional<int> crf;   // the codec's default when not given
  bool yuv444 = false;
  std::uint32_t fps = 0;  // 0 keeps the file's delays
};

// Reads `path` and writes its frames to `out`, which it commits once whole. After a fault in the file nothing
// is written (see ShareResult).
base::Result<ShareResult> export_video(const std::string& path, base::OutputFile out,
                                       const VideoRequest& request, const ShareProgress& progress = {});

}  // namespace exporter
