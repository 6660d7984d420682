/*
 * Runs the reading commands over their files and the making command over its inputs, turning each
 * outcome into printed lines and an exit status. The loops in run_info and run_check do not stop
 * at a bad file: they fold its status into the run's through end_file and go on to the next.
 * run_make writes a single output, so its first error ends the command.
 */
#include "commands.h"

#include <cstdio>
#include <optional>

#include "export/inspect.h"
#include "export/runner.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

namespace flitool {
namespace {

// Ends the reading of one of several files: its message, and the status of
// the run so far.
int end_file(int status, const base::Status& outcome) { return worse_status(status, end_command(outcome)); }

// Puts an optional error into the form end_file takes; no error becomes a default Status, which
// stands for success.
base::Status outcome_of(const std::optional<base::Error>& error) {
  if (error) return *error;
  return {};
}

}  // namespace

int run_info(const std::vector<std::string>& paths, bool json) {
  int status = base::STATUS_DONE;
  if (!json) {
    bool listed = false;
    // The one `listed` flag is handed to every call, so a listing can depend on whether another
    // came before it.
    for (const std::string& path : paths) status = end_file(status, print_info_listing(path, listed));
    return status;
  }
  // One object for one file, an array of them for several.
  std::string document;
  for (const std::string& path : paths) {
    const exporter::InspectResult result = exporter::inspect_file(path);
    status = end_file(status, outcome_of(result.error));
    // A file that failed still gets its object, so the array holds one entry for each path, in the
    // order given.
    std::string object = info_json(path, result);
    if (paths.size() > 1) object.pop_back();  // its newline, before the comma
    document += (document.empty() ? "" : ",\n") + object;
  }
  // Two files A and B give "[\nA,\nB\n]\n"; a single file keeps the newline its object came with.
  if (paths.size() > 1) document = "[\n" + document + "\n]\n";
  std::fwrite(document.data(), 1, document.size(), stdout);
  return status;
}

int run_check(const std::vector<std::string>& paths, const CheckOptions& options) {
  int status = base::STATUS_DONE;
  for (const std::string& path : paths) {
    const exporter::CheckResult result = exporter::check_file(path, options.passes);
    status = end_file(status, outcome_of(result.error));
    // --quiet drops the ok line alone: end_file has already dealt with an error by this point.
    if (result.error || options.quiet) continue;
    std::printf("%s: ok, %s, %.2f s a pass", path.c_str(), count_of(result.frames, "frame").c_str(),
                static_cast<double>(result.pass_ms) / 1000);
    if (options.time) {
      // A run too short for the clock gives 0 seconds and prints a rate of 0 instead of dividing
      // by it; 3000 records in 0.5 s print as 6000 records/s.
      const double rate =
          result.seconds > 0 ? static_cast<double>(result.records_decoded) / result.seconds : 0;
      std::printf("; %s, %s in %.6f s: %.0f records/s", count_of(result.records_decoded, "record").c_str(),
                  count_of(result.chunks_decoded, "chunk").c_str(), result.seconds, rate);
    }
    std::printf("\n");
  }
  return status;
}

int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options) {
  ProgressBar bar;
  // The first operand is the output and the rest are inputs, so operands must not be empty here.
  const std::vector<std::string> inputs(operands.begin() + 1, operands.end());
  const auto made = fli::encode::make_file(operands[0], inputs, options, bar.make_callback());
  bar.end();
  if (!made) return end_command(made.error());
  // The frame count note does not change the status, which is still that of success.
  if (made->original_frames) {
    report(base::fail(operands[0], std::to_string(made->frames) + " frames, " + options.like + " has " +
                                       std::to_string(*made->original_frames)));
  }
  std::fprintf(exporter::is_standard_output(operands[0]) ? stderr : stdout, "%s written to %s (%zu bytes)\n",
               count_of(made->frames, "frame").c_str(), operands[0].c_str(), made->file_bytes);
  return end_command({});
}

}  // namespace flitool
