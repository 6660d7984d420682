// A whole file as a sprite sheet: the picture and its JSON description. The
// PNG and the JSON file are written by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "export/frame_feed.h"
#include "export/sheet.h"

namespace exporter {

struct SheetRequest {
  std::optional<std::uint32_t> columns;  // ceil(sqrt(frames)) when not given
  std::uint32_t scale = 1;
  std::uint32_t fps = 0;  // 0 keeps the file's delays
  SheetNames names;
};

struct SheetExport {
  ShareResult result;
  Sheet sheet;  // empty after a fault in the file
};

// The sheet's layout for the file whose header is `header`: the refusal of
// a sheet too large, from the header alone, before any frame is decoded.
base::Result<SheetLayout> plan_sheet_for(const pictures::HeaderFacts& header, const SheetRequest& request);

// Reads `path`, refusing a sheet too large before the first frame is
// decoded, and composes every frame but the ring record.
base::Result<SheetExport> export_sheet(const std::string& path, const SheetRequest& request,
                                       const ShareProgress& progress = {});

}  // namespace exporter
