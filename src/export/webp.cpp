/*
 * Builds an animated WebP from the frames of one reading: begin() creates the writer at the scaled
 * size, frame() enlarges each picture to that same size and adds it, and end() writes the finished
 * bytes to the output in one go.
 */
#include "export/webp.h"

#include <utility>

namespace exporter {
base::Result<Reading> WebpExporter::begin(const FileFacts& facts, Outputs outputs) {
  // Kept because frame() is given no outputs to name in an error.
  out_ = outputs[0].name();
  auto writer = formats::webp::AnimationWriter::create(
      facts.width * request_.scale, facts.height * request_.scale, {.loop = !request_.once});
  if (!writer) return naming(writer.error(), out_);
  writer_.emplace(std::move(writer).value());
  return Reading::Go;
}

base::Result<Reading> WebpExporter::frame(const base::Picture& picture, const FrameTime& time) {
  const base::Status added =
      writer_->add(upscale_.scale(picture, request_.scale), durations_.next_ms(time.duration, time.skipped));
  if (!added) return naming(added.error(), out_);
  ++frames_;
  return Reading::Go;
}

base::Status WebpExporter::end(Outputs outputs) {
  const auto bytes = writer_->finish();
  if (!bytes) return naming(bytes.error(), out_);
  return outputs[0].write(bytes->data(), bytes->size());
}

WritingTimes WebpExporter::times() const {
  if (!writer_) return {};
  return {writer_->times().conversion_ns, writer_->times().encoding_ns};
}

}  // namespace exporter
