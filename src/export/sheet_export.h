// The sheet exporter: a whole file as a sprite sheet, the PNG picture and
// its JSON description.
#pragma once

#include <cstdint>
#include <optional>

#include "export/exporter.h"
#include "export/frame_durations.h"
#include "export/sheet.h"

namespace exporter {

struct SheetRequest {
  std::optional<std::uint32_t> columns;  // ceil(sqrt(frames)) when not given
  std::uint32_t scale = 1;
  SheetNames names;
};

// Writes into two outputs, the PNG then the JSON, both at the end, the PNG a
// band of rows at a time. A sheet too large is refused from the header,
// before any frame is taken.
class SheetExporter final : public Exporter {
 public:
  explicit SheetExporter(const SheetRequest& request) : request_(request) {}

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return frames_.count(); }

  // The sheet's layout, once end() has written it.
  const SheetLayout& layout() const { return layout_; }

 private:
  SheetRequest request_;
  std::string input_;
  FrameDurations durations_;
  SheetFrames frames_;
  SheetLayout layout_;
};

}  // namespace exporter
