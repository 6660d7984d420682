// flitool's one progress bar, on standard error, drawn in place when that is
// a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/make.h"
#include "export/exporter.h"

namespace flitool {

// Ends the line of a progress bar being drawn, so that a message written
// now starts on a line of its own.
void leave_progress_line();

// The progress bar after `done` of `total` pictures, as drawn on one line.
std::string progress_line(std::uint32_t done, std::uint32_t total, const char* label = "frames");

class ProgressBar {
 public:
  // Drawn only when standard error is a terminal.
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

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
