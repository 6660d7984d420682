#include "play.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "platform/views/picture_view.h"
#include "report.h"

namespace flitool {
namespace {

// While the terminal shows the picture, what is written to standard error
// (a fault's message) would land on its alternate screen and vanish with it:
// it is held in a file and written once the terminal is given back.
class HeldStandardError {
 public:
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;
  HeldStandardError() = default;
  ~HeldStandardError() { release(); }

  void hold() {
    if (held_) return;
    held_ = std::tmpfile();
    std::fflush(stderr);
    saved_fd_ = held_ ? ::dup(STDERR_FILENO) : -1;
    if (saved_fd_ < 0 || ::dup2(::fileno(held_), STDERR_FILENO) < 0) release();
  }

  void release() {
    if (!held_) return;
    std::fflush(stderr);
    if (saved_fd_ >= 0) {
      ::dup2(saved_fd_, STDERR_FILENO);
      ::close(saved_fd_);
      saved_fd_ = -1;
      std::rewind(held_);
      char piece[4096];
      for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, held_)) > 0;) {
        std::fwrite(piece, 1, got, stderr);
      }
      std::fflush(stderr);
    }
    std::fclose(held_);
    held_ = nullptr;
  }

 private:
  std::FILE* held_ = nullptr;
  int saved_fd_ = -1;
};

}  // namespace

int run_play(const std::string& path, const viewer::PlayOptions& options, const PlayTerminal& terminal) {
  HeldStandardError held;
  // A mode named, or --terminal, plays in the terminal even where a window
  // system answers.
  const bool terminal_only =
      terminal.terminal || terminal.graphics != platform::graphics::GraphicsChoice::Automatic;
  // Why a window system that answered opened no window.
  std::optional<base::Error> window_error;
  bool view_opened = false;
  base::Status played;
  try {
    played = viewer::play(path, options, [&](const pictures::HeaderFacts& header) {
      const platform::PixelAspect aspect = pictures::pixel_aspect(header);
      if (!terminal_only) {
        base::Result<std::unique_ptr<platform::PictureView>> window =
            platform::open_window_view(path, header.width, header.height, aspect);
        if (window && *window) {
          view_opened = true;
          return std::move(*window);
        }
        if (!window) window_error = window.error();
      }
      held.hold();
      std::unique_ptr<platform::PictureView> view =
          platform::open_terminal_view(header.width, header.height, aspect, terminal.graphics);
      if (!view) {
        held.release();
        return view;
      }
      view_opened = true;
      // A window system that answered but opened no window says why, once
      // the terminal is given back.
      if (window_error) report(*window_error);
      return view;
    });
  } catch (...) {
    // A failure (memory running out among them) has given the terminal back
    // on its way here, the view destroyed; what was held is written before
    // its own message.
    held.release();
    throw;
  }
  held.release();
  // With no terminal either, the window's failure is what went wrong.
  if (!played && !view_opened && window_error) return end_command(*window_error);
  return end_command(played);
}

}  // namespace flitool
