// flitool webp: a whole file as an animated WebP.
#include "checked_output.h"
#include "commands.h"
#include "export/webp_job.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

namespace flitool {

// The output is opened before any reading, so a failure there returns before a bar is drawn. The
// file is then moved into the export and must not be used here again.
int run_webp(const Request& request) {
  const std::string& path = request.operands[0];
  const std::string& out = request.operands[1];
  std::optional<base::OutputFile> file = open_output_for(out, path);
  if (!file) return STATUS_OUTPUT_ERROR;
  // A scale of 0 is taken as 1.
  const exporter::WebpRequest webp{
      .scale = request.scale != 0 ? request.scale : 1, .fps = request.fps, .once = request.gif.once};
  ProgressBar bar;
  const auto result = exporter::export_webp(path, std::move(file).value(), webp, bar.callback("webp"));
  bar.end(!result || result->read_status == STATUS_PLAYED);
  return report_share(result, out);
}

}  // namespace flitool
