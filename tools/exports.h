// flitool's writing commands: each makes an exporter from its options and
// names its outputs; one function runs any of them through the library's
// runner and reports the outcome.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "options.h"

namespace flitool {

// What a writing command asks of the runner.
struct ExportPlan {
  std::unique_ptr<exporter::Exporter> exporter;
  std::vector<std::string> outputs;  // the files written, in the exporter's order
  const char* label = "frames";      // of the progress bar
  // The line after success, given the frames done; none when not given.
  std::string (*summary)(const ExportPlan& plan, const Request& request, std::uint32_t frames) = nullptr;
  // Notes after success, such as the GIF's raised delays.
  void (*notes)(const ExportPlan& plan, const Request& request) = nullptr;
  std::string shown_as;  // where the summary says the export went
  std::string usage;     // a mistake of the command line: nothing is run
};

// The exporter each writing command makes, from its request.
ExportPlan frames_export(const Request& request);
ExportPlan gif_export(const Request& request);
ExportPlan webp_export(const Request& request);
ExportPlan apng_export(const Request& request);
ExportPlan video_export(const Request& request);
ExportPlan sheet_export(const Request& request);
ExportPlan thumbnail_export(const Request& request);

// Runs `plan` over the request's input: the exit status, its messages
// written.
int run_export(ExportPlan plan, const Request& request, const char* command);

}  // namespace flitool
