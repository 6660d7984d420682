// flitool thumbnail: one small picture of an animation, for file managers.
#include <cstdio>

#include "checked_output.h"
#include "commands.h"
#include "export/thumbnail.h"
#include "flitool.h"
#include "formats/png/png_writer.h"
#include "report.h"

namespace flitool {

int run_thumbnail(const Request& request) {
  const std::string& path = request.operands[0];
  const std::string& out = request.operands[1];
  std::optional<base::OutputTarget> target = check_output_for(out, {path});
  if (!target || !check_input_opens(path)) return STATUS_OUTPUT_ERROR;

  const std::uint32_t side = request.size != 0 ? request.size : exporter::THUMBNAIL_DEFAULT_SIDE;
  const base::Result<exporter::ThumbnailReading> reading = exporter::read_thumbnail(path, side);
  if (!reading) {
    report(reading.error());
    // A size out of range is the command line's mistake; an error naming the
    // file is about its content.
    return reading.error().file.empty() ? STATUS_USAGE : STATUS_FAULT;
  }
  // Without a thumbnail the reading has written its fault's line. A fault
  // after the chosen frame leaves the thumbnail whole: it is written.
  if (!reading->thumbnail) return reading->status;
  const exporter::RgbPicture& picture = reading->thumbnail->picture;

  formats::PngWriter writer;
  const auto png = writer.encode_rgb(picture.width, picture.height, picture.rgb);
  if (!png) {
    report(base::fail(out, png.error().what));
    return STATUS_OUTPUT_ERROR;
  }
  base::Result<base::OutputFile> file = base::OutputFile::create(std::move(*target));
  base::Status written = file ? file->write(png->data(), png->size()) : base::Status(file.error());
  if (written) written = file->commit();
  if (!written) {
    report(written.error());
    return STATUS_OUTPUT_ERROR;
  }
  return STATUS_PLAYED;
}

}  // namespace flitool
