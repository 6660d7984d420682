// The checks a writing command makes before it reads its input, and its
// one-line messages, written through report().
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "base/result.h"
#include "export/frame_feed.h"

namespace flitool {

// Where `out` would be written, checked before any input is read: a place
// that can be written and none of `inputs`. Each input must then open for
// reading; nothing is read from it yet. On failure the message is printed
// and the result is empty.
std::optional<base::OutputTarget> check_output_for(const std::string& out,
                                                   const std::vector<std::string>& inputs);

// True when `path` opens for reading; otherwise prints why.
bool check_input_opens(const std::string& path);

// The output `out` of an export of `path`, opened once both checks above
// pass; on failure the message is printed and the result is empty.
std::optional<base::OutputFile> open_output_for(const std::string& out, const std::string& path);

// The end of a WebP or video export into `out`: its error's line and
// status 1, a fault's status (its line already written), or a line on
// standard output saying what was written.
int report_share(const base::Result<exporter::ShareResult>& result, const std::string& out);

}  // namespace flitool
