// `flitool play`: the file at its own pace, with controls, in a window or,
// without a window system, in the terminal.
#pragma once

#include <string>

#include "platform/terminal/graphics_detection.h"
#include "viewer/viewer.h"

namespace flitool {

// Exit status when there is neither a window system nor a terminal to play in.
constexpr int STATUS_NO_VIEW = 1;

// `graphics` chooses how a terminal draws the picture (the window is not
// concerned).
int run_play(const std::string& path, const viewer::PlayOptions& options,
             platform::graphics::GraphicsChoice graphics = platform::graphics::GraphicsChoice::Automatic);

}  // namespace flitool
