/*
 * Exports a file as an animated WebP through a feed that creates the writer in begin() and adds
 * each picture in take(). export_webp() runs the feed, has the writer finish into the output, and
 * commits that output last, so an early return leaves it uncommitted.
 */
#include "export/webp_job.h"

#include <optional>

#include "formats/webp/webp_writer.h"

namespace exporter {

namespace {

class WebpFeed final : public FrameFeed {
 public:
  WebpFeed(const WebpRequest& request, const ShareProgress& progress)
      : FrameFeed(request.fps, progress), request_(request) {}

  base::Status begin(const pictures::HeaderFacts& header, const pictures::FrameDelay& first_delay) override {
    // Before the encoder starts; the writer checks each later frame.
    const std::int64_t first_ms = FrameDurations().next_ms(first_delay);
    if (base::Status held = formats::check_duration(formats::webp::DURATION_LIMIT, first_ms, first_ms); !held)
      return held;
    // The size is passed unscaled, with the scale as an option beside it, so take() can hand over
    // pictures as they come.
    auto writer = formats::webp::AnimationWriter::create(picture_width(header), picture_height(header),
                                                         {.scale = request_.scale, .loop = !request_.once});
    if (!writer) return writer.error();
    writer_.emplace(std::move(writer).value());
    return {};
  }

  base::Status take(const base::Picture& picture, std::int64_t duration_ms) override {
    return writer_->add(picture, duration_ms);
  }

  std::optional<formats::webp::AnimationWriter> writer_;

 private:
  WebpRequest request_;
};

}  // namespace

base::Result<ShareResult> export_webp(const std::string& path, base::OutputFile out,
                                      const WebpRequest& request, const ShareProgress& progress) {
  ShareResult result;
  WebpFeed feed(request, progress);
  if (base::Status read = feed.read(path, result); !read) return naming(read.error(), out.name());
  // A fault in the file returns the result with its status rather than an error, before anything
  // is finished or committed.
  if (result.read_status != pictures::STATUS_READ) return result;
  if (base::Status written = feed.writer_->finish(out); !written) return naming(written.error(), out.name());
  result.conversion_ns = feed.writer_->times().conversion_ns;
  result.encoding_ns = feed.writer_->times().encoding_ns;
  if (base::Status committed = out.commit(); !committed) return committed.error();
  return result;
}

}  // namespace exporter
