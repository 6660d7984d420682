// Many files in one command: an export command given --to DIR takes every
// FILE argument as an input (a folder is searched for animations) and runs
// itself once for each, as a worker process writing DIR/REL/NAME.EXT, at
// most --jobs at a time, printing each file's lines in input order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"
#include "options.h"

namespace flitool {

// The most workers at once that --jobs takes.
constexpr std::uint32_t MOST_JOBS = 256;

// What is wrong with --to or --jobs as `command` was given them, or "".
std::string batch_mistake(const char* command, const Request& request);

// Whether `path` is looked at as an animation in a searched folder: its name
// ends in .fli or .flc in any case, or its first bytes are an FLI or FLC
// header followed by a frame or prefix record. `readable` is set false when
// the file could not be opened or read.
bool looks_like_animation(const std::string& path, bool& readable);

// Runs `command` over every input of `request` (request.to set), each in a
// worker process. `make` is the command's exporter, asked once before any
// work whether the options are a mistake. Returns the run's status: usage
// (2), else an input not read or an output not written (1), else a fault
// in a file (255), else 0.
int run_batch(const char* command, ExportPlan (*make)(const Request& request), const Request& request);

}  // namespace flitool
