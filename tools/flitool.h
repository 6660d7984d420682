// flitool: inspect, check and export FLI animations with the player's own
// loader, decoders and playback loop, and FLC animations with the FLC decoder;
// play them at their own pace; make FLI files of pictures. This is its
// command line; the work is the library's (export/, encode/, viewer/).
#pragma once

#include "base/result.h"

namespace flitool {

// Exit statuses are base's (base/result.h), one set for every command: 0
// done, 1 an input unreadable or an output unwritable, 2 a wrong command
// line, 255 a fault in a file's content. Every command ends through
// end_command (report.h), which turns its outcome into its message and status.

// The whole program: parses the command line, runs the command and returns
// the exit status. Output goes to standard output, errors and progress to
// standard error.
int flitool_main(int argc, char** argv);

}  // namespace flitool
