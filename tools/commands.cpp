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

int run_info(const std::string& path, bool json) {
  if (!json) return print_info_listing(path);
  const exporter::InspectResult result = exporter::inspect_file(path);
  const std::string document = info_json(path, result);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return result.status;
}

int run_check(const std::string& path, std::uint64_t passes) {
  const exporter::CheckResult result = exporter::check_file(path, passes);
  if (result.status != STATUS_PLAYED) return result.status;
  const double rate = result.seconds > 0 ? static_cast<double>(result.records_decoded) / result.seconds : 0;
  std::printf("%s, %s in %.6f s: %.0f records/s\n", count_of(result.records_decoded, "record").c_str(),
              count_of(result.chunks_decoded, "chunk").c_str(), result.seconds, rate);
  return STATUS_PLAYED;
}

int run_frames(const std::string& path, const std::string& directory, bool force) {
  ProgressBar bar;
  const base::Result<exporter::FramesSummary> result =
      exporter::export_frames(path, directory, bar.callback("frames"), force);
  bar.end(!result || result->status == STATUS_PLAYED);
  if (!result) {
    std::fprintf(stderr, "flitool: %s\n", result.error().message().c_str());
    return STATUS_OUTPUT_ERROR;
  }
  if (result->status != STATUS_PLAYED) return result->status;
  std::printf("%u frames written to %s\n", static_cast<unsigned>(result->frames_written), directory.c_str());
  return STATUS_PLAYED;
}

int run_gif(const std::string& path, const std::string& out, const exporter::GifRequest& request) {
  ProgressBar bar;
  const base::Result<exporter::GifSummary> result =
      exporter::export_gif(path, out, request, bar.callback("gif"));
  bar.end(!result || result->status == STATUS_PLAYED);
  if (!result) {
    std::fprintf(stderr, "flitool: %s\n", result.error().message().c_str());
    return STATUS_OUTPUT_ERROR;
  }
  if (result->status != STATUS_PLAYED) return result->status;
  if (result->delays_raised) {
    std::fprintf(stderr, "flitool: %s is faster than 50 frames a second; its frames show for 2/100 s each\n",
                 path.c_str());
  }
  std::fprintf(summary_stream(out), "%u frames written to %s\n",
               static_cast<unsigned>(result->frames_written), out.c_str());
  return STATUS_PLAYED;
}

int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options) {
  ProgressBar bar;
  const std::vector<std::string> inputs(operands.begin() + 1, operands.end());
  const auto made = fli::encode::make_fli(operands[0], inputs, options, bar.make_callback());
  bar.end();
  if (!made) {
    std::fprintf(stderr, "flitool: %s\n", made.error().message().c_str());
    return STATUS_OUTPUT_ERROR;
  }
  std::fprintf(summary_stream(operands[0]), "%s written to %s (%zu bytes)\n",
               count_of(made->frames, "frame").c_str(), operands[0].c_str(), made->file_bytes);
  return STATUS_PLAYED;
}

}  // namespace flitool
