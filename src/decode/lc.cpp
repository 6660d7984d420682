/*
 * Runs a line-compressed chunk through the loops in use; Wide is reached only where supported, as
 * use_run_loops() otherwise falls back to Library.
 */
#include "decode/decoders.h"
#include "decode/run_choice.h"
#include "decode/run_loops.h"
#include "decode/wide_runs.h"

namespace fli {

void decode_lc() {
  switch (run_loops_in_use()) {
    case RunLoops::Wide:
      decode_lc_wide();
      return;
    case RunLoops::Library:
      lc_lines<LibraryMoves>();
      return;
    case RunLoops::Checked:
      lc_lines<LibraryMoves, false>();
      return;
  }
}

}  // namespace fli
