// An exporter run over a file as the command line runs it, for the tests.
#pragma once

#include <string>
#include <vector>

#include "export/runner.h"

namespace fixture {

inline base::Result<exporter::ExportResult> export_file(exporter::Exporter& exporter,
                                                        const std::string& input,
                                                        std::vector<std::string> outputs,
                                                        exporter::Progress progress = {}) {
  exporter::ExportJob job;
  job.input = input;
  job.outputs = std::move(outputs);
  job.progress = std::move(progress);
  return exporter::run_export(exporter, job);
}

}  // namespace fixture
