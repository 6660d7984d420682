// `flitool play`: the file at its own pace, with controls, in a window or,
// without a window system, in the terminal.
#pragma once

#include <string>

#include "platform/terminal/graphics_detection.h"
#include "viewer/viewer.h"

namespace flitool {

// Exit status when there is neither a window system nor a terminal to play in.
constexpr int STATUS_NO_VIEW = 1;

// Where play shows the file: in a window where a window system answers, else
// in the terminal; only in the terminal with `terminal` (--terminal) or a
// mode named (--terminal-graphics), drawn as `graphics` chooses.
struct PlayTerminal {
  platform::graphics::GraphicsChoice graphics = platform::graphics::GraphicsChoice::Automatic;
  bool terminal = false;
};

int run_play(const std::string& path, const viewer::PlayOptions& options, const PlayTerminal& terminal = {});

}  // namespace flitool
