// What one step back costs in `flitool play`: the file decoded again from its
// start to the frame before, with nothing shown on the way. Measured at the
// last frame, where the most is decoded again: a.fli (384 frames) and
// 2422.flc (27 frames). Each repetition plays the file to its last frame on
// a clock of its own (untimed), presses Left and times until the frame
// before it is shown.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "viewer/viewer.h"

namespace {

using base::SteadyNanoseconds;
using platform::Key;

// What a step back gave; the view that measures it goes with play().
struct Step {
  double seconds = 0;
  std::string shown;  // the status of the frame it showed
};

class StepBackView final : public platform::PictureView {
 public:
  StepBackView(std::uint32_t frames, Step& step)
      : last_(std::to_string(frames) + "/" + std::to_string(frames)), step_(step) {}

  // The view's own clock: every frame is due at once, so that reaching the
  // last one takes no waiting.
  SteadyNanoseconds now() const override { return 0; }

  void show(const base::Picture&, const std::string& status) override {
    if (stepped_) {
      step_.seconds = static_cast<double>(base::steady_now_ns() - pressed_ns_) /
                      static_cast<double>(base::NANOSECONDS_PER_SECOND);
      step_.shown = status;
      done_ = true;
    }
    at_last_ = status.find("  " + last_ + "  ") != std::string::npos;
  }
  void set_status(const std::string&) override {}

  std::vector<Key> wait_for_keys(SteadyNanoseconds) override {
    if (done_) return {Key::Quit};
    // Asked between the records of the reading too: one step back.
    if (!at_last_ || stepped_) return {};
    stepped_ = true;
    pressed_ns_ = base::steady_now_ns();
    return {Key::StepBack};
  }

 private:
  std::string last_;
  Step& step_;
  bool at_last_ = false;
  bool stepped_ = false;
  bool done_ = false;
  SteadyNanoseconds pressed_ns_ = 0;
};

void step_back_at_last_frame(benchmark::State& state, const std::string& relative, std::uint32_t frames) {
  const std::string path = std::string(FLI_TESTDATA_DIR) + "/" + relative;
  const std::string before_last = std::to_string(frames - 1) + "/" + std::to_string(frames);
  for (auto _ : state) {
    Step step;
    const base::Status played = viewer::play(
        path, {}, [&](const pictures::HeaderFacts&) { return std::make_unique<StepBackView>(frames, step); });
    if (!played) throw std::runtime_error("cannot play " + path);
    if (step.shown.find("  " + before_last + "  ") == std::string::npos) {
      throw std::runtime_error("stepped back to '" + step.shown + "', not " + before_last);
    }
    state.SetIterationTime(step.seconds);
  }
}

void BM_StepBackAtLastFrame_a_fli(benchmark::State& state) {
  step_back_at_last_frame(state, "real/a.fli", 384);
}
void BM_StepBackAtLastFrame_2422_flc(benchmark::State& state) {
  step_back_at_last_frame(state, "flc/2422.flc", 27);
}

BENCHMARK(BM_StepBackAtLastFrame_a_fli)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepBackAtLastFrame_2422_flc)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
