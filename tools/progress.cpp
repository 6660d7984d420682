/*
 * Draws a progress bar on one line of standard error by returning to its start and writing over
 * it. A flag shared by the whole file records whether that line is open, so that
 * leave_progress_line can end it before other text is written.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace flitool {
namespace {

// Whether a bar's line is open on standard error.
bool line_open = false;

}  // namespace

void leave_progress_line() {
  if (line_open) std::fputs("\n", stderr);
  line_open = false;
}

std::string progress_line(std::uint32_t done, std::uint32_t total, const char* label) {
  constexpr std::size_t BAR_WIDTH = 40;
  // Capped for the bar only, so BAR_WIDTH - filled cannot wrap below zero; the counts show `done`
  // as given. 3 of 8 fills 40 * 3 / 8 = 15 places and leaves 25 dots.
  const std::uint32_t shown = std::min(done, total);
  const std::size_t filled = total == 0 ? BAR_WIDTH : BAR_WIDTH * shown / total;
  char counts[48];
  std::snprintf(counts, sizeof counts, " %u/%u", static_cast<unsigned>(done), static_cast<unsigned>(total));
  return std::string(label) + " [" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + "]" +
         counts;
}

ProgressBar::ProgressBar() : shown_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { line_open = false; }

void ProgressBar::draw(const char* label, std::uint32_t done, std::uint32_t total) {
  const std::string line = progress_line(done, total, label);
  // Spaces cover what a longer earlier line left behind.
  const std::string wipe(drawn_ > line.size() ? drawn_ - line.size() : 0, ' ');
  std::fprintf(stderr, "\r%s%s", line.c_str(), wipe.c_str());
  std::fflush(stderr);
  drawn_ = std::max(drawn_, line.size());
  line_open = true;
}

exporter::Progress ProgressBar::callback(const char* label) {
  // An empty callback when standard error is no terminal. Otherwise it holds `this` and the
  // label's pointer, so both must outlive it.
  if (!shown_) return {};
  return [this, label](std::uint32_t done, std::uint32_t total) { draw(label, done, total); };
}

fli::encode::MakeProgress ProgressBar::make_callback() {
  if (!shown_) return {};
  return [this](fli::encode::MakeStage stage, std::uint32_t done, std::uint32_t total) {
    draw(stage == fli::encode::MakeStage::Palette ? "palette" : "frames", done, total);
  };
}

void ProgressBar::end(bool wipe) {
  if (line_open && wipe) std::fprintf(stderr, "\r%s\r", std::string(drawn_, ' ').c_str());
  line_open = false;
}

}  // namespace flitool
