/*
 * Reads a file's frames into memory and composes them into one sheet. The layout is planned twice:
 * from the header, to refuse early, and again from the frames that arrived. SheetFeed collects
 * them in between.
 */
#include "export/sheet_job.h"

#include <vector>

namespace exporter {

namespace {

// Holds the request by reference, so the request must outlive the feed.
class SheetFeed final : public FrameFeed {
 public:
  SheetFeed(const SheetRequest& request, const ShareProgress& progress)
      : FrameFeed(request.fps, progress), request_(request) {}

  base::Status begin(const pictures::HeaderFacts& header, const pictures::FrameDelay&) override {
    auto layout = plan_sheet_for(header, request_);
    if (!layout) return layout.error();
    // Reserved only after the plan has passed, so a count too large for a sheet reserves nothing.
    frames_.reserve(header.frames);
    return {};
  }

  base::Status take(const base::Picture& picture, std::int64_t duration_ms) override {
    frames_.push_back({base::PictureCopy(picture), duration_ms});
    return {};
  }

  std::vector<SheetFrame> frames_;

 private:
  const SheetRequest& request_;
};

}  // namespace

base::Result<SheetLayout> plan_sheet_for(const pictures::HeaderFacts& header, const SheetRequest& request) {
  return plan_sheet(header.frames, picture_width(header), picture_height(header), request.columns,
                    request.scale);
}

base::Result<SheetExport> export_sheet(const std::string& path, const SheetRequest& request,
                                       const ShareProgress& progress) {
  SheetExport out;
  SheetFeed feed(request, progress);
  if (base::Status read = feed.read(path, out.result); !read) return naming(read.error(), path);
  // A fault in the file is not an error here: the caller finds it in the result, beside an empty
  // sheet.
  if (out.result.read_status != pictures::STATUS_READ) return out;
  // A file may end before the count its header gives: the sheet holds the
  // frames there are.
  const auto& first = feed.frames_.front().picture;
  // If the header gives 10 frames but 9 arrive, the default becomes 3 columns instead of 4.
  auto layout = plan_sheet(static_cast<std::uint32_t>(feed.frames_.size()), first.width, first.height,
                           request.columns, request.scale);
  if (!layout) return naming(layout.error(), path);
  out.sheet = compose_sheet(feed.frames_, *layout, request.names);
  return out;
}

}  // namespace exporter
