// The one runner of every export: checks every output before anything is
// read, opens the input once, reads it through the exporter, reports
// progress, and commits the outputs together through base::OutputFile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "export/exporter.h"

namespace exporter {

// Points where a test steps in; each may be left empty.
struct RunHooks {
  // Opens the input for reading and returns its descriptor (-1 and errno on
  // failure): base::open_input when not given.
  std::function<int(const std::string& path)> open_input;
  // After each output is committed but the last.
  std::function<void()> between_commits;
  // When another run holds the lock on committing the same outputs.
  std::function<void()> waiting_for_lock;
};

// Frames `first` to `last` of the first pass, numbered from 0 as `info`
// numbers them; an end not given is the file's own.
struct FrameRange {
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> last;
};

struct ExportJob {
  std::string input;
  // The files written, in the order the exporter takes them: each checked
  // (base::check_output: "-" is standard output) and refused when it is the
  // input, or another of them, by any name or link.
  std::vector<std::string> outputs;
  std::uint32_t fps = 0;  // 0 keeps the file's own delays
  // Only these frames are given to the exporter, each with its number and
  // its time within the whole file: the file is read from the start and
  // the frames before the range are decoded, not given; the reading stops
  // after the range. The ring record is given (to those that take it) only
  // when the range reaches the last frame.
  std::optional<FrameRange> range;
  Progress progress;
  RunHooks hooks;
};

struct ExportResult {
  // pictures::STATUS_READ, or the status of a fault in the file, whose
  // words are in `error`; nothing is committed then (unless the exporter
  // keeps what it took before the fault).
  int status = pictures::STATUS_READ;
  std::optional<base::Error> error;
  std::uint32_t frames = 0;  // frames done
  // Whether the outputs were committed: always after a reading without
  // fault, and after a fault when the exporter keeps what it took.
  bool committed = false;
};

// Runs `exporter` over `job`. An error when an output cannot be checked or
// written, the input cannot be opened, or the exporter refuses: nothing is
// committed then. A range that holds none of the file's frames is an error
// of kind Usage, found once the header is read, before anything is decoded or
// written. A file with no frame record before its ring record is a fault of
// its content ("the file holds no frame", STATUS_FAULT).
base::Result<ExportResult> run_export(Exporter& exporter, const ExportJob& job);

// Commits `outputs` (written to `paths`, links followed) one after another.
// Two or more take a lock on the folder of the first that is a file, so that
// runs writing the same outputs commit them as a whole, one run after the
// other.
base::Status commit_together(Outputs outputs, const std::vector<std::string>& paths,
                             const RunHooks& hooks = {});

// Whether the output `name` is this process's standard output, under any
// name: "-", /dev/stdout, or its pipe, device or file by another name.
bool is_standard_output(const std::string& name);

}  // namespace exporter
