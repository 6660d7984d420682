#include "decode/decoders.h"
#include "decode/library_runs.h"
#include "decode/run_loops.h"
#include "decode/wide_runs.h"

namespace fli {

void decode_brun() {
  if (wide_runs_in_use()) {
    decode_brun_wide();
  } else {
    brun_rows<LibraryRuns>();
  }
}

}  // namespace fli
