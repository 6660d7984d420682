#include "export/sheet_export.h"

#include "formats/png/png_writer.h"

namespace exporter {

base::Result<Reading> SheetExporter::begin(const FileFacts& facts, Outputs) {
  input_ = facts.input;
  // A file whose header gives no frame or an empty picture is left to the
  // reading, which finds what it holds.
  if (facts.frames != 0 && facts.width != 0 && facts.height != 0) {
    auto layout = plan_sheet(facts.frames, facts.width, facts.height, request_.columns, request_.scale);
    if (!layout) return base::fail(input_, layout.error().what);
    frames_.reserve(facts.frames);
  }
  return Reading::Go;
}

base::Result<Reading> SheetExporter::frame(const base::Picture& picture, const FrameTime& time) {
  if (frames_.empty()) request_.names.first = time.number;
  frames_.push_back({base::PictureCopy(picture), durations_.next_ms(time.duration, time.skipped)});
  return Reading::Go;
}

base::Status SheetExporter::end(Outputs outputs) {
  // A file may end before the count its header gives: the sheet holds the
  // frames there are.
  const auto& first = frames_.front().picture;
  auto layout = plan_sheet(static_cast<std::uint32_t>(frames_.size()), first.width, first.height,
                           request_.columns, request_.scale);
  if (!layout) return base::fail(input_, layout.error().what);
  layout_ = *layout;
  const Sheet sheet = compose_sheet(frames_, layout_);
  formats::PngWriter writer;
  const auto png = sheet.indexed ? writer.encode_indexed(sheet.picture.picture())
                                 : writer.encode_rgba(layout_.width, layout_.height, sheet.rgba);
  if (!png) return base::fail(outputs[0].name(), png.error().what);
  const std::string json = sheet_json(frames_, layout_, request_.names, sheet.indexed, png->size());
  if (base::Status written = outputs[0].write(png->data(), png->size()); !written) return written;
  return outputs[1].write(json.data(), json.size());
}

}  // namespace exporter
