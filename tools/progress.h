// flitool's one progress bar, on standard error, drawn in place when that is
// a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/make.h"
#include "export/progress.h"

namespace flitool {

// The progress bar after `done` of `total` pictures, as drawn on one line.
std::string progress_line(std::uint32_t done, std::uint32_t total, const char* label = "frames");

class ProgressBar {
 public:
  // Drawn only when standard error is a terminal.
  ProgressBar();

  // Draws the bar over the one before; a shorter line than the longest
  // drawn leaves none of it behind.
  void draw(const char* label, std::uint32_t done, std::uint32_t total);

  // For a job: draws `label`'s bar, or nothing when no bar is shown.
  exporter::Progress callback(const char* label);
  // For make, whose stages have bars of their own.
  fli::encode::MakeProgress make_callback();

  // Wipes the bar. After a fault the bar stays: the fault's message already
  // follows it on its own line.
  void end(bool wipe = true);

 private:
  bool shown_;
  std::size_t drawn_ = 0;  // characters of the longest bar on the line
};

}  // namespace flitool
