// The gif job: every frame of a file's first pass as one animated GIF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "export/progress.h"
#include "pictures/pictures.h"

namespace exporter {

struct GifRequest {
  std::uint32_t fps = 0;  // 0: the file's own delays
  int scale = 1;
  std::optional<std::uint8_t> transparent;
  bool once = false;
};

struct GifSummary {
  int status = pictures::STATUS_READ;  // STATUS_FAULT after a fault, its message written
  std::uint32_t frames_written = 0;
  bool delays_raised = false;  // the file is faster than a GIF shows everywhere
};

// Writes every frame of the first pass of `path` but the ring record (which
// only leads back to the first picture) to the GIF `out`, with the delays of
// pictures::frame_delay at `request.fps`. `out` is checked first
// (base::check_output: "-" is standard output), then an `out` that is `path`
// itself is refused, all before `path` is read. The file is one
// base::OutputFile: it takes its name only when complete. An error when it
// could not be written, with nothing left behind; after a fault in the file
// the summary says so, and nothing is left either.
base::Result<GifSummary> export_gif(const std::string& path, const std::string& out,
                                    const GifRequest& request, const Progress& progress = {});

}  // namespace exporter
