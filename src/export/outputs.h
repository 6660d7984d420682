// Checks every writing command makes of its output before it reads
// anything, so that no input is lost to its own output.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace exporter {

// Refuses an output `out` that is the same file as one of `inputs` (by
// device and inode, symlinks followed on both sides): "OUT: is also an input;
// name another output". A name where nothing is yet, or a stream such as
// /dev/null, passes: base::check_output judges those.
base::Status check_output_is_not_an_input(const std::string& out, const std::vector<std::string>& inputs);

// Readies `folder` for the frames job before anything is read: a folder
// that already holds pictures frame_*.png (files of that name) is refused, unless `replace`, which
// removes them (and refuses when one of them is among `inputs`). A folder
// not there yet passes.
base::Status ready_frames_folder(const std::string& folder, const std::vector<std::string>& inputs,
                                 bool replace);

}  // namespace exporter
