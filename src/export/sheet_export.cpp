#include "export/sheet_export.h"

namespace exporter {

base::Result<Reading> SheetExporter::begin(const FileFacts& facts, Outputs) {
  input_ = facts.input;
  // A file whose header gives no frame or an empty picture is left to the
  // reading, which finds what it holds.
  if (facts.frames != 0 && facts.width != 0 && facts.height != 0) {
    auto layout = plan_sheet(facts.frames, facts.width, facts.height, request_.columns, request_.scale);
    if (!layout) return base::fail(input_, layout.error().what);
  }
  return Reading::Go;
}

base::Result<Reading> SheetExporter::frame(const base::Picture& picture, const FrameTime& time) {
  if (frames_.count() == 0) request_.names.first = time.number;
  frames_.add(picture, durations_.next_ms(time.duration, time.skipped));
  return Reading::Go;
}

base::Status SheetExporter::end(Outputs outputs) {
  // A file may end before the count its header gives: the sheet holds the
  // frames there are.
  auto layout =
      plan_sheet(frames_.count(), frames_.width(), frames_.height(), request_.columns, request_.scale);
  if (!layout) return base::fail(input_, layout.error().what);
  layout_ = *layout;
  const bool empty_cells = std::uint64_t{layout_.columns} * layout_.rows > frames_.count();
  const SheetColours colours = choose_sheet_colours(frames_.palettes(), frames_.used(), empty_cells);
  base::OutputFile& image = outputs[0];
  const auto png = write_sheet_png(frames_, layout_, colours, [&image](std::span<const std::uint8_t> bytes) {
    return image.write(bytes.data(), bytes.size());
  });
  if (!png) return naming(png.error(), image.name());
  const std::string json = sheet_json(frames_, layout_, request_.names, colours, *png);
  return outputs[1].write(json.data(), json.size());
}

}  // namespace exporter
