#include "decode/decoders.h"
#include "decode/library_runs.h"
#include "decode/run_loops.h"
#include "decode/wide_runs.h"

namespace fli {

void decode_lc() {
  if (wide_runs_in_use()) {
    decode_lc_wide();
  } else {
    lc_lines<LibraryRuns>();
  }
}

}  // namespace fli
