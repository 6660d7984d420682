/*
 * Runs a byte-run chunk through whichever loops run_loops_in_use() names; the choices differ in
 * bounds checking and moves, not in pixels painted.
 */
#include "decode/decoders.h"
#include "decode/run_choice.h"
#include "decode/run_loops.h"
#include "decode/wide_runs.h"

namespace fli {

void decode_brun() {
  switch (run_loops_in_use()) {
    case RunLoops::Wide:
      decode_brun_wide();
      return;
    case RunLoops::Library:
      brun_rows<LibraryMoves>();
      return;
    case RunLoops::Checked:
      brun_rows<LibraryMoves, false>();
      return;
  }
}

}  // namespace fli
