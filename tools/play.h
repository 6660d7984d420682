// `flitool play`: the file at its own pace, with controls, in a window or,
// without a window system, in the terminal.
#pragma once

#include <string>

#include "viewer/viewer.h"

namespace flitool {

// Exit status when there is neither a window system nor a terminal to play in.
constexpr int STATUS_NO_VIEW = 1;

int run_play(const std::string& path, const viewer::PlayOptions& options);

}  // namespace flitool
