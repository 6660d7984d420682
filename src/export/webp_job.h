// A whole file as an animated WebP: lossless, every pixel exactly the frame's
// colour, each frame's duration in whole milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "base/output_file.h"
#include "base/result.h"
#include "export/frame_feed.h"

namespace exporter {

struct WebpRequest {
  std::uint32_t scale = 1;
  std::uint32_t fps = 0;  // 0 keeps the file's delays
  bool once = false;      // plays once; otherwise loops for ever
};

// Reads `path` and writes its frames to `out`, which it commits once whole.
// After a fault in the file nothing is written (see ShareResult).
base::Result<ShareResult> export_webp(const std::string& path, base::OutputFile out,
                                      const WebpRequest& request, const ShareProgress& progress = {});

}  // namespace exporter
