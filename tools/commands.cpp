#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "export/frames.h"
#include "export/inspect.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

namespace flitool {
namespace {

// Where the line that says what was written goes: standard error when the
// output itself is standard output ("-", /dev/stdout, or its pipe or device
// by another name), so that the line is not written into the file.
std::FILE* summary_stream(const std::string& out) {
  if (out == "-") return stderr;
  struct stat output {};
  struct stat standard {};
  if (::stat(out.c_str(), &output) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
      output.st_dev == standard.st_dev && output.st_ino == standard.st_ino) {
    return stderr;
  }
  return stdout;
}

}  // namespace

int run_info(const std::vector<std::string>& paths, bool json) {
  int status = STATUS_PLAYED;
  if (!json) {
    bool listed = false;
    for (const std::string& path : paths) status = worse_status(status, print_info_listing(path, listed));
    return status;
  }
  // One object for one file, an array of them for several.
  std::string document;
  for (const std::string& path : paths) {
    const exporter::InspectResult result = exporter::inspect_file(path);
    status = worse_status(status, result.status);
    std::string object = info_json(path, result);
    if (paths.size() > 1) object.pop_back();  // its newline, before the comma
    document += (document.empty() ? "" : ",\n") + object;
  }
  if (paths.size() > 1) document = "[\n" + document + "\n]\n";
  std::fwrite(document.data(), 1, document.size(), stdout);
  return status;
}

int run_check(const std::vector<std::string>& paths, const CheckOptions& options) {
  int status = STATUS_PLAYED;
  for (const std::string& path : paths) {
    // A file that cannot be read or has a fault is reported by the reading.
    const exporter::CheckResult result = exporter::check_file(path, options.passes);
    status = worse_status(status, result.status);
    if (result.status != STATUS_PLAYED || options.quiet) continue;
    std::printf("%s: ok, %s, %.2f s a pass", path.c_str(), count_of(result.frames, "frame").c_str(),
                static_cast<double>(result.pass_ms) / 1000);
    if (options.time) {
      const double rate =
          result.seconds > 0 ? static_cast<double>(result.records_decoded) / result.seconds : 0;
      std::printf("; %s, %s in %.6f s: %.0f records/s", count_of(result.records_decoded, "record").c_str(),
                  count_of(result.chunks_decoded, "chunk").c_str(), result.seconds, rate);
    }
    std::printf("\n");
  }
  return status;
}

int run_frames(const std::string& path, const std::string& directory, bool force) {
  ProgressBar bar;
  const base::Result<exporter::FramesSummary> result =
      exporter::export_frames(path, directory, bar.callback("frames"), force);
  bar.end(!result || result->status == STATUS_PLAYED);
  if (!result) {
    report(result.error());
    return STATUS_OUTPUT_ERROR;
  }
  if (result->status != STATUS_PLAYED) return result->status;
  std::printf("%s written to %s\n", count_of(result->frames_written, "frame").c_str(), directory.c_str());
  return STATUS_PLAYED;
}

int run_gif(const std::string& path, const std::string& out, const exporter::GifRequest& request) {
  ProgressBar bar;
  const base::Result<exporter::GifSummary> result =
      exporter::export_gif(path, out, request, bar.callback("gif"));
  bar.end(!result || result->status == STATUS_PLAYED);
  if (!result) {
    report(result.error());
    return STATUS_OUTPUT_ERROR;
  }
  if (result->status != STATUS_PLAYED) return result->status;
  if (result->delays_raised && request.fps != 0) {
    report(base::fail("--fps " + std::to_string(request.fps) +
                      " is faster than 50 frames a second; each frame shows for 2/100 s in the GIF"));
  } else if (result->delays_raised) {
    report(base::fail(path, "frames shorter than 2/100 s show for 2/100 s each in the GIF"));
  }
  std::fprintf(summary_stream(out), "%s written to %s\n", count_of(result->frames_written, "frame").c_str(),
               out.c_str());
  return STATUS_PLAYED;
}

int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options) {
  ProgressBar bar;
  const std::vector<std::string> inputs(operands.begin() + 1, operands.end());
  const auto made = fli::encode::make_file(operands[0], inputs, options, bar.make_callback());
  bar.end();
  if (!made) {
    report(made.error());
    return STATUS_OUTPUT_ERROR;
  }
  if (made->original_frames) {
    report(base::fail(operands[0], std::to_string(made->frames) + " frames, " + options.like + " has " +
                                       std::to_string(*made->original_frames)));
  }
  std::fprintf(summary_stream(operands[0]), "%s written to %s (%zu bytes)\n",
               count_of(made->frames, "frame").c_str(), operands[0].c_str(), made->file_bytes);
  return STATUS_PLAYED;
}

}  // namespace flitool
