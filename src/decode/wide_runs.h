// The byte-run and line-compressed loops built for processors with masked
// vector stores, and the switch between them and the library's moves. Both
// paint the same pixels; only the speed differs.
#pragma once

namespace fli {

// True when this processor and system run AVX-512BW and BMI2 code.
bool wide_runs_supported();

// On at start-up where supported. Turning it on where unsupported leaves it off.
void use_wide_runs(bool on);

extern bool wide_runs_on;
inline bool wide_runs_in_use() { return wide_runs_on; }

// Only to be called while wide_runs_in_use().
void decode_brun_wide();
void decode_lc_wide();

}  // namespace fli
