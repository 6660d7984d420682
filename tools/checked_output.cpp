/*
 * Settles whether an output can be written before its input is read, and turns a failure into a
 * reported line plus an empty result, false or a status. open_output_for chains the steps: check
 * the target, compare it with the input, open the input for a trial, then create the file. A
 * caller just stops on failure, since the message is already out.
 */
#include "checked_output.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "flitool.h"
#include "report.h"

namespace flitool {

std::optional<base::OutputTarget> check_output_for(const std::string& out,
                                                   const std::vector<std::string>& inputs) {
  base::Result<base::OutputTarget> target = base::check_output(out);
  if (!target) {
    report(target.error());
    return std::nullopt;
  }
  if (base::Status apart = base::check_not_an_input(*target, inputs); !apart) {
    report(apart.error());
    return std::nullopt;
  }
  return std::move(target).value();
}

bool check_input_opens(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) {
    // errno is taken straight after fopen, before another library call can change it.
    report(base::fail(path, base::system_reason(errno)));
    return false;
  }
  std::fclose(stream);
  return true;
}

int report_share(const base::Result<exporter::ShareResult>& result, const std::string& out) {
  if (!result) {
    report(result.error());
    return STATUS_OUTPUT_ERROR;
  }
  if (result->read_status != STATUS_PLAYED) return result->read_status;
  // Standard output may be the export itself.
  std::fprintf(out == "-" ? stderr : stdout, "%s written to %s\n",
               count_of(result->frames_written, "frame").c_str(), out.c_str());
  return STATUS_PLAYED;
}

std::optional<base::OutputFile> open_output_for(const std::string& out, const std::string& path) {
  std::optional<base::OutputTarget> target = check_output_for(out, {path});
  // The || skips the input's trial when the target was refused, so one message is printed, not
  // two.
  if (!target || !check_input_opens(path)) return std::nullopt;
  base::Result<base::OutputFile> file = base::OutputFile::create(std::move(*target));
  if (!file) {
    report(file.error());
    return std::nullopt;
  }
  return std::move(file).value();
}

}  // namespace flitool
