/*
 * Turns a request into a plan for one exporter, then runs the plan and reports how it went. A
 * builder creates the exporter and fills in the output names, the progress label and the functions
 * that write lines after success; the video and sheet builders can instead return a plan holding
 * just a usage mistake. run_export looks for that mistake first, hands the exporter to the
 * library's runner, then calls notes and summary on the same plan. Some of those read results kept
 * in the exporter, so it has to outlive the run.
 */
#include "exports.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/file_name.h"
#include "base/heap.h"
#include "export/apng.h"
#include "export/frames.h"
#include "export/gif.h"
#include "export/runner.h"
#include "export/sheet_export.h"
#include "export/thumbnail.h"
#include "export/video.h"
#include "export/webp.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

namespace flitool {
namespace {

std::string frames_written(const ExportPlan& plan, const Request&, std::uint32_t frames) {
  return count_of(frames, "frame") + " written to " + plan.shown_as;
}

// OUT with .json in place of .png, or .json added to a name without it.
std::string description_name(const std::string& out) {
  // "walk.v2.png" gives "walk.v2.json", while "walk.sheet" gives "walk.sheet.json".
  if (base::extension_of(out) == ".png")
    return std::filesystem::path(out).replace_extension(".json").string();
  return out + ".json";
}

// The plan of an export to the one file `out`, said in the line after it.
ExportPlan one_file(std::unique_ptr<exporter::Exporter> exporter, const std::string& out, const char* label) {
  // The plan keeps `label` as a bare pointer, so it must outlive the plan; the callers pass string
  // literals.
  ExportPlan plan;
  plan.exporter = std::move(exporter);
  plan.outputs = {out};
  plan.label = label;
  plan.shown_as = out;
  plan.summary = frames_written;
  return plan;
}

// Each pixel as N x N pixels; 1 when not given.
std::uint32_t scale_of(const Request& request) { return request.scale != 0 ? request.scale : 1; }

// The exporter stays null in such a plan, which is why run_export must test `usage` before it
// touches the exporter.
ExportPlan usage(std::string mistake) {
  ExportPlan plan;
  plan.usage = std::move(mistake);
  return plan;
}

}  // namespace

// `outputs` stays empty because the exporter itself is given the directory. run_export then finds
// no standard output among the outputs, and the summary goes to standard output.
ExportPlan frames_export(const Request& request) {
  ExportPlan plan;
  plan.exporter = std::make_unique<exporter::FramesExporter>(request.operands[1], request.force);
  plan.shown_as = request.operands[1];
  plan.summary = frames_written;
  return plan;
}

ExportPlan gif_export(const Request& request) {
  ExportPlan plan =
      one_file(std::make_unique<exporter::GifExporter>(exporter::GifRequest{
                   .scale = scale_of(request), .transparent = request.transparent, .once = request.once}),
               request.operands[1], "gif");
  plan.notes = [](const ExportPlan& done, const Request& r) {
    // The cast holds because this function is set on the very plan that was given a GifExporter;
    // on a plan with another exporter it would be undefined behaviour. The answer is known only
    // after the run, so it cannot be asked while the plan is built.
    if (!static_cast<const exporter::GifExporter&>(*done.exporter).delays_raised()) return;
    // With --fps the option caused the short delays and is named; at 60 a second a frame lasts
    // 1/60 s, under the 2/100 s floor. Without it the delays are the input's own, so the message
    // names that file.
    if (r.fps != 0) {
      report(base::fail("--fps " + std::to_string(r.fps) +
                        " is faster than 50 frames a second; each frame shows for 2/100 s in the GIF"));
    } else {
      report(base::fail(r.operands[0], "frames shorter than 2/100 s show for 2/100 s each in the GIF"));
    }
  };
  return plan;
}

ExportPlan webp_export(const Request& request) {
  // libwebp allocates and frees its buffers for every frame.
  base::keep_freed_memory();
  return one_file(std::make_unique<exporter::WebpExporter>(
                      exporter::WebpRequest{.scale = scale_of(request), .once = request.once}),
                  request.operands[1], "webp");
}

ExportPlan apng_export(const Request& request) {
  return one_file(std::make_unique<exporter::ApngExporter>(
                      exporter::ApngRequest{.scale = scale_of(request), .once = request.once}),
                  request.operands[1], "apng");
}

// The order of the steps matters: the container has to be settled before the --crf limits, because
// it decides the codec they belong to.
ExportPlan video_export(const Request& request) {
  const std::string& out = request.operands[1];
  // The container comes from --format, else the name's extension; standard
  // output, whatever its name, gets Matroska, which streams as it is written.
  std::optional<formats::video::Container> container = request.container;
  // A --format given for a stream still wins, since this fills in the container only when none was
  // asked for.
  if (!container && exporter::is_standard_output(out)) container = formats::video::Container::Matroska;
  if (request.lossless) {
    if (request.crf || request.yuv444) {
      return usage("--lossless keeps every pixel exact: it takes no --crf or --yuv444");
    }
    const auto named = formats::video::container_for(out);
    // A container already chosen decides alone and the name is ignored: Matroska by --format
    // passes with OUT.webm. Otherwise the name must resolve to Matroska, so OUT.mp4 and a name
    // with no known container are both refused.
    if (container ? *container != formats::video::Container::Matroska
                  : !named || *named != formats::video::Container::Matroska) {
      return usage("--lossless writes FFV1 in Matroska: name the output .mkv");
    }
  }
  // A lossless export named .mkv also comes through here, as the check above looked at the name
  // without storing the container.
  if (!container) {
    const auto chosen = formats::video::container_for(out);
    if (!chosen) return usage(chosen.error().message() + ", or --format given");
    container = *chosen;
  }
  const bool vp9 = *container == formats::video::Container::WebM;
  // WebM means VP9 here and the other containers mean H.264, each with its own upper limit.
  const int most_crf = vp9 ? formats::video::VP9_MOST_CRF : formats::video::X264_MOST_CRF;
  if (request.crf && *request.crf > most_crf) {
    return usage("--crf needs a whole number from 0 to " + std::to_string(most_crf) + " for " +
                 (vp9 ? "VP9" : "H.264") + ", not '" + std::to_string(*request.crf) + "'");
  }
  // The lower limit is for H.264 alone: --crf 0 passes for WebM. Lossless exports skip both
  // limits, having been refused any --crf earlier.
  if (request.crf && *request.crf < formats::video::X264_LEAST_CRF && !vp9) {
    return usage(
        "--crf 0 makes H.264 that browsers and phones do not play, and not exact either: give --crf 1 or "
        "more, or --lossless for exact pixels");
  }
  formats::video::quiet_library_messages();
  // The scale is passed as given, 0 when absent, unlike the GIF, WebP, APNG and sheet exporters,
  // which get 1 through scale_of.
  return one_file(
      std::make_unique<exporter::VideoExporter>(exporter::VideoRequest{.container = *container,
                                                                       .scale = request.scale,
                                                                       .crf = request.crf,
                                                                       .yuv444 = request.yuv444,
                                                                       .lossless = request.lossless}),
      out, "video");
}

ExportPlan sheet_export(const Request& request) {
  const std::string& path = request.operands[0];
  const std::string& out = request.operands[1];
  const bool streams = exporter::is_standard_output(out);
  // No name of a description can be made beside a stream.
  if (streams && request.json_path.empty()) return usage("a sheet on standard output needs --json PATH");
  const std::string json = request.json_path.empty() ? description_name(out) : request.json_path;
  ExportPlan plan;
  // Only the last part of each path is recorded, so "art/walk.fli" is named as "walk.fli" and the
  // folders stay out of the description.
  plan.exporter = std::make_unique<exporter::SheetExporter>(exporter::SheetRequest{
      .columns = request.columns,
      .scale = scale_of(request),
      .names = {.input = std::filesystem::path(path).filename().string(),
                .image = streams ? "-" : std::filesystem::path(out).filename().string(),
                .app = "flitool",
                .version = FLITOOL_VERSION}});
  // The image comes first and its description second; the summary below relies on this when it
  // reads outputs[1].
  plan.outputs = {out, json};
  plan.label = "sheet";
  plan.shown_as = out;
  // The sheet's size is read from the exporter after the run. The lambda captures nothing, as it
  // must to convert to the plan's plain function pointer.
  plan.summary = [](const ExportPlan& done, const Request&, std::uint32_t frames) {
    const exporter::SheetLayout& layout =
        static_cast<const exporter::SheetExporter&>(*done.exporter).layout();
    return count_of(frames, "frame") + " written to " + done.shown_as + " (" + std::to_string(layout.width) +
           "x" + std::to_string(layout.height) + "), described in " + done.outputs[1];
  };
  return plan;
}

ExportPlan thumbnail_export(const Request& request) {
  ExportPlan plan;
  plan.exporter = std::make_unique<exporter::ThumbnailExporter>(
      request.size != 0 ? request.size : exporter::THUMBNAIL_DEFAULT_SIDE);
  plan.outputs = {request.operands[1]};
  // An empty label turns the progress bar off in run_export, and with no summary set a successful
  // thumbnail prints no line there.
  plan.label = "";
  return plan;
}

// Takes the plan by value because it owns the exporter, which must last through notes and summary.
// Failure comes in two forms: a result with no value, which ends the command at once, and a result
// carrying an error, where `committed` tells whether the output stands regardless.
int run_export(ExportPlan plan, const Request& request, const char* command) {
  if (!plan.usage.empty())
    return end_command(base::usage(plan.usage + " (try flitool " + command + " --help)"));
  // Asked before anything is written: the line that says what was written
  // goes to standard error when an output is standard output by any name.
  const bool to_standard_output =
      std::any_of(plan.outputs.begin(), plan.outputs.end(),
                  [](const std::string& out) { return exporter::is_standard_output(out); });
  ProgressBar bar;
  exporter::ExportJob job;
  job.input = request.operands[0];
  job.outputs = plan.outputs;
  job.fps = request.fps;
  job.range = request.range;
  if (*plan.label) job.progress = bar.callback(plan.label);
  const base::Result<exporter::ExportResult> result = exporter::run_export(*plan.exporter, job);
  // The bar is told of success only when there is a result and it carries no error, so a committed
  // thumbnail with a fault still counts as a failure here.
  bar.end(result && !result->error);
  if (!result) return end_command(result.error());
  if (result->error) {
    if (!result->committed) return end_command(*result->error);
    // A thumbnail taken before a fault stands: the fault's line is written,
    // and the run has done what was asked.
    report(*result->error);
  }
  // Both functions are optional and are reached after a committed fault too, with the notes
  // written before the summary line.
  if (plan.notes) plan.notes(plan, request);
  if (plan.summary) {
    const std::string line = plan.summary(plan, request, result->frames);
    std::fprintf(to_standard_output ? stderr : stdout, "%s\n", line.c_str());
  }
  return end_command({});
}

}  // namespace flitool
