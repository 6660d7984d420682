// The apng exporter: a whole file as an animated PNG, every pixel exactly the
// frame's colour, each frame's duration in whole milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/picture.h"
#include "export/exporter.h"
#include "export/frame_durations.h"

namespace exporter {

struct ApngRequest {
  std::uint32_t scale = 1;
  bool once = false;  // plays once; otherwise loops for ever
};

// Writes into one output, the PNG, whole at the end: whether it can be
// indexed (the colours of all frames fit in 256) is known only then. Each frame
// keeps only the rectangle that changed since the frame before, written over
// what is shown (no disposal, no blending): what every reader draws alike.
class ApngExporter final : public Exporter {
 public:
  explicit ApngExporter(const ApngRequest& request) : request_(request) {}

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return static_cast<std::uint32_t>(frames_.size()); }

 private:
  // A frame as kept: the rectangle that changed (its indices deflated, so
  // that a long file is held in a fraction of its size), its palette's
  // place in palettes_, and its duration.
  struct Kept {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> packed;
    std::size_t palette = 0;
    std::int64_t ms = 0;
  };

  base::Status write(Outputs outputs);

  ApngRequest request_;
  std::string out_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  FrameDurations durations_;
  base::PictureCopy shown_;
  std::vector<base::Palette> palettes_;
  std::vector<std::array<bool, 256>> used_;  // the entries of each palette the frames show
  std::vector<Kept> frames_;
  std::vector<std::uint8_t> indices_;  // one frame's rectangle, unpacked
};

}  // namespace exporter
