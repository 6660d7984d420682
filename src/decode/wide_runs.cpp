#include "decode/wide_runs.h"

#include "decode/run_choice.h"
#include "decode/run_loops.h"

#if FLI_WIDE_RUNS
#include "display/wide_moves.h"
#endif

namespace fli {

#if FLI_WIDE_RUNS

bool wide_runs_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
}

// The loops are taken in whole, so that the kernels are taken into them: a
// call per run would cost most of what the kernels save.
[[gnu::target("avx512bw,bmi2"), gnu::flatten]] void decode_brun_wide() { brun_rows<WideMoves>(); }
[[gnu::target("avx512bw,bmi2"), gnu::flatten]] void decode_lc_wide() { lc_lines<WideMoves>(); }

#else

bool wide_runs_supported() { return false; }
// Never chosen in such a build.
void decode_brun_wide() { brun_rows<LibraryMoves>(); }
void decode_lc_wide() { lc_lines<LibraryMoves>(); }

#endif

namespace {
RunLoops run_loops = wide_runs_supported() ? RunLoops::Wide : RunLoops::Library;
}

void use_run_loops(RunLoops loops) {
  run_loops = loops == RunLoops::Wide && !wide_runs_supported() ? RunLoops::Library : loops;
}

RunLoops run_loops_in_use() { return run_loops; }

}  // namespace fli
