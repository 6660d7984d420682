// The byte-run and line-compressed loops over wide moves. Only to be called
// while run_loops_in_use() is RunLoops::Wide.
#pragma once

namespace fli {

void decode_brun_wide();
void decode_lc_wide();

}  // namespace fli
