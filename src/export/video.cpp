/*
 * Feeds the frames of one reading to a video writer, which is opened when the first frame arrives
 * because its options need that frame's delay. begin() must run first, since it keeps the file's
 * facts and the output that frame() and end() use. Errors from the duration check and the writer
 * are passed on together with the output's name.
 */
#include "export/video.h"

#include <utility>

namespace exporter {
VideoExporter::~VideoExporter() = default;

base::Result<Reading> VideoExporter::begin(const FileFacts& facts, Outputs outputs) {
  facts_ = facts;
  // Just the address is kept, so the output must stay in place until the writer is done with it.
  out_ = &outputs[0];
  return Reading::Go;
}

base::Result<Reading> VideoExporter::frame(const base::Picture& picture, const FrameTime& time) {
  // Opened at the first frame, whose delay the encoder takes as the nominal
  // rate.
  if (!writer_) {
    // Before the encoder starts; the writer checks each later frame.
    const std::int64_t first_ms = FrameDurations().next_ms(time.duration, time.skipped);
    // The first duration comes from a temporary FrameDurations, which leaves durations_ untouched
    // until the same frame is added below.
    if (base::Status held =
            formats::check_duration(formats::video::duration_limit(request_.container), first_ms, first_ms);
        !held)
      return naming(held.error(), out_->name());
    const formats::video::VideoOptions options{.container = request_.container,
                                               .scale = request_.scale,
                                               .crf = request_.crf,
                                               .yuv444 = request_.yuv444,
                                               .lossless = request_.lossless,
                                               .sample_aspect = facts_.pixel,
                                               .nominal_delay = time.duration};
    auto writer = formats::video::VideoWriter::open(*out_, facts_.width, facts_.height, options);
    if (!writer) return naming(writer.error(), out_->name());
    writer_.emplace(std::move(writer).value());
  }
  const base::Status added = writer_->add(picture, durations_.next_ms(time.duration, time.skipped));
  if (!added) return naming(added.error(), out_->name());
  ++frames_;
  return Reading::Go;
}

base::Status VideoExporter::end(Outputs) {
  // Needs a writer, so at least one frame() call must have succeeded.
  const base::Status finished = writer_->finish();
  if (!finished) return naming(finished.error(), out_->name());
  return {};
}

WritingTimes VideoExporter::times() const {
  if (!writer_) return {};
  return {writer_->times().conversion_ns, writer_->times().encoding_ns};
}

}  // namespace exporter
