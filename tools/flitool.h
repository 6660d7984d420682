// flitool: inspect, check and export FLI animations with the player's own
// loader, decoders and playback loop, and FLC animations with the FLC decoder;
// play them at their own pace; make FLI files of pictures. This is its
// command line; the work is the library's (export/, encode/, viewer/).
#pragma once

#include "pictures/pictures.h"

namespace flitool {

// Exit statuses.
constexpr int STATUS_DONE = pictures::STATUS_READ;    // done
constexpr int STATUS_FAULT = pictures::STATUS_FAULT;  // a fault in the file, its message written
constexpr int STATUS_OUTPUT_ERROR = 1;                // a picture or standard output could not be written
constexpr int STATUS_USAGE = 2;                       // a wrong command line

// The whole program: parses the command line, runs the command and returns
// the exit status. Output goes to standard output, errors and progress to
// standard error.
int flitool_main(int argc, char** argv);

}  // namespace flitool
