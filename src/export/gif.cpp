/*
 * Streams frames into an animated GIF through a formats::GifWriter whose bytes go straight to the
 * export's output. begin() makes the writer, frame() checks the duration, scales the picture and
 * adds it with its rounded delay, and end() finishes the stream. Both later steps use writer_
 * unchecked, so begin() must have succeeded.
 */
#include "export/gif.h"

#include <utility>

#include "export/upscale.h"

namespace exporter {

GifExporter::~GifExporter() = default;

base::Result<Reading> GifExporter::begin(const FileFacts& facts, Outputs outputs) {
  base::OutputFile& file = outputs[0];
  out_ = file.name();
  const formats::GifOptions options{.transparent = request_.transparent, .loop = !request_.once};
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32, then capped so that the int
  // handed on stays positive.
  const std::uint64_t width = std::uint64_t{facts.width} * request_.scale;
  const std::uint64_t height = std::uint64_t{facts.height} * request_.scale;
  // The writer keeps a reference to the output, so it has to be gone before the output is;
  // release_outputs() sees to that.
  base::Result<std::unique_ptr<formats::GifWriter>> writer = formats::GifWriter::create(
      [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes.data(), bytes.size()); },
      static_cast<int>(std::min<std::uint64_t>(width, INT32_MAX)),
      static_cast<int>(std::min<std::uint64_t>(height, INT32_MAX)), options);
  if (!writer) return failed(writer.error());
  writer_ = std::move(writer).value();
  return Reading::Go;
}

base::Result<Reading> GifExporter::frame(const base::Picture& picture, const FrameTime& time) {
  // Each before it is written: a longer delay would not fit the GIF's field.
  if (base::Status held = formats::check_duration(
          formats::GIF_DURATION_LIMIT,
          formats::ms_rounded_up(time.duration.units, time.duration.units_per_second), 0);
      !held)
    return failed(held.error());
  const base::Picture scaled = upscale_.scale(picture, request_.scale);
  if (base::Status added = writer_->add_frame(scaled, delays_.next(time.duration, time.skipped)); !added)
    return failed(added.error());
  ++frames_;
  return Reading::Go;
}

base::Status GifExporter::end(Outputs) {
  if (base::Status ended = writer_->finish(); !ended) return failed(ended.error());
  return {};
}

base::Error GifExporter::failed(const base::Error& error) const {
  // Takes only the reason from `error`, as the file is named here.
  return base::fail("cannot write " + out_ + ": " + error.what);
}

}  // namespace exporter
