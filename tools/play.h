// `flitool play`: the file at its own pace, with controls, in a window or,
// without a window system, in the terminal.
#pragma once

#include <string>

#include "platform/terminal/graphics_detection.h"
#include "viewer/viewer.h"

namespace flitool {

// Where play shows the file: in a window where a window system answers, else
// in the terminal; only in the terminal with `terminal` (--terminal) or a
// mode named (--terminal-graphics), drawn as `graphics` chooses.
struct PlayTerminal {
  platform::graphics::GraphicsChoice graphics = platform::graphics::GraphicsChoice::Automatic;
  bool terminal = false;
};

// Plays the file and ends the command: its exit status, its message written.
int run_play(const std::string& path, const viewer::PlayOptions& options, const PlayTerminal& terminal = {});

}  // namespace flitool
