/*
 * Exports a file as a video by way of a feed: its begin() opens the writer from the header and
 * first delay, and its take() adds each picture with a duration already worked out in
 * milliseconds. export_video() settles the container, runs the feed over the input, finishes the
 * writer and lastly commits the output. Each step is reached only if the one before it succeeded.
 */
#include "export/video_job.h"

namespace exporter {

namespace {

// A header aspect further from square than this is taken as noise.

class VideoFeed final : public FrameFeed {
 public:
  VideoFeed(base::OutputFile& out, formats::video::Container container, const VideoRequest& request,
            const ShareProgress& progress)
      : FrameFeed(request.fps, progress), out_(out), container_(container), request_(request) {}

  base::Status begin(const pictures::HeaderFacts& header, const pictures::FrameDelay& first_delay) override {
    // Before the encoder starts; the writer checks each later frame.
    const std::int64_t first_ms = FrameDurations().next_ms(first_delay);
    if (base::Status held =
            formats::check_duration(formats::video::duration_limit(container_), first_ms, first_ms);
        !held)
      return held;
    const formats::video::VideoOptions options{.container = container_,
                                               .scale = request_.scale,
                                               .crf = request_.crf,
                                               .yuv444 = request_.yuv444,
                                               .sample_aspect = pictures::pixel_aspect(header),
                                               .nominal_delay = first_delay};
    auto writer =
        formats::video::VideoWriter::open(out_, picture_width(header), picture_height(header), options);
    if (!writer) return writer.error();
    writer_.emplace(std::move(writer).value());
    return {};
  }

  base::Status take(const base::Picture& picture, std::int64_t duration_ms) override {
    // Relies on begin() having succeeded, as that is what fills writer_.
    return writer_->add(picture, duration_ms);
  }

  // Public so that export_video() can finish the writer and read its times once the reading is
  // over.
  std::optional<formats::video::VideoWriter> writer_;

 private:
  // A reference, so the output must outlive the feed; the request is copied.
  base::OutputFile& out_;
  formats::video::Container container_;
  VideoRequest request_;
};

}  // namespace

base::Result<ShareResult> export_video(const std::string& path, base::OutputFile out,
                                       const VideoRequest& request, const ShareProgress& progress) {
  // A container given in the request wins over the output's name, and a failure to settle one ends
  // the export before the input is read.
  const auto container = request.container ? base::Result<formats::video::Container>(*request.container)
                                           : formats::video::container_for(out.name());
  if (!container) return container.error();
  ShareResult result;
  // The feed holds the writer, which writes into `out`: it ends first.
  {
    VideoFeed feed(out, *container, request, progress);
    if (base::Status read = feed.read(path, result); !read) return naming(read.error(), out.name());
    // A fault in the file is not an error of this call: the result goes back with its status, and
    // neither finish() nor commit() is reached.
    if (result.read_status != pictures::STATUS_READ) return result;
    if (base::Status written = feed.writer_->finish(); !written) return naming(written.error(), out.name());
    // Copied here because the writer is gone when this block closes.
    result.conversion_ns = feed.writer_->times().conversion_ns;
    result.encoding_ns = feed.writer_->times().encoding_ns;
  }
  if (base::Status committed = out.commit(); !committed) return committed.error();
  return result;
}

}  // namespace exporter
