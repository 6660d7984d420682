// Which loops byte-run and line-compressed chunks run. All of them paint the
// same pixels, read the same bytes and fault alike; only the speed differs.
#pragma once

namespace fli {

enum class RunLoops {
  // Every run's bounds checked on its own, with the C library's moves: the
  // reference that tests compare the others with.
  Checked,
  // Rows at once where their bounds allow (run_loops.h), with the C
  // library's memcpy and memset.
  Library,
  // The same rows, each run one or two masked vector stores (wide moves).
  Wide,
};

// True when this build has the wide moves and this processor and system run
// them (AVX-512BW and BMI2).
bool wide_runs_supported();

// At start-up Wide where supported, else Library. Choosing Wide where it is
// not supported chooses Library.
void use_run_loops(RunLoops loops);
RunLoops run_loops_in_use();

}  // namespace fli
