// flitool video: a whole file as H.264 in MP4 or Matroska, or VP9 in WebM.
#include <cstdio>

#include "checked_output.h"
#include "commands.h"
#include "export/video_job.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

namespace flitool {

int run_video(const Request& request) {
  const std::string& path = request.operands[0];
  const std::string& out = request.operands[1];
  // The container comes from --format, else the name's extension; standard
  // output, which has none, gets Matroska, which streams as it is written.
  std::optional<formats::video::Container> container = request.container;
  if (!container && out == "-") container = formats::video::Container::Matroska;
  if (!container) {
    const auto chosen = formats::video::container_for(out);
    if (!chosen) {
      report(base::fail(chosen.error().message() + ", or --format given (try flitool video --help)"));
      return STATUS_USAGE;
    }
    container = *chosen;
  }
  const bool vp9 = *container == formats::video::Container::WebM;
  const int most_crf = vp9 ? formats::video::VP9_MOST_CRF : formats::video::X264_MOST_CRF;
  if (request.crf && *request.crf > most_crf) {
    report(base::fail("--crf needs a whole number from 0 to " + std::to_string(most_crf) + " for " +
                      (vp9 ? "VP9" : "H.264") + ", not '" + std::to_string(*request.crf) +
                      "' (try flitool video --help)"));
    return STATUS_USAGE;
  }

  std::optional<base::OutputFile> file = open_output_for(out, path);
  if (!file) return STATUS_OUTPUT_ERROR;
  formats::video::quiet_library_messages();
  const exporter::VideoRequest video{.container = container,
                                     .scale = request.scale,
                                     .crf = request.crf,
                                     .yuv444 = request.yuv444,
                                     .fps = request.fps};
  ProgressBar bar;
  const auto result = exporter::export_video(path, std::move(file).value(), video, bar.callback("video"));
  bar.end(!result || result->read_status == STATUS_PLAYED);
  return report_share(result, out);
}

}  // namespace flitool
