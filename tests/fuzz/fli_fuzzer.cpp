// libFuzzer target: one whole first pass of the playback loop, every decoder
// included, over the input as the animation file, on the memory-only host.
// A fault is a clean end (its message goes to standard error); anything the
// sanitizers see, or a pass that does not end, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fli/frame_data.h"
#include "platform/console.h"
#include "platform/host.h"
#include "player/fault.h"
#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen needs a writable buffer and refuses an empty one; an empty file
  // plays exactly like a file holding nothing but a short header read.
  std::vector<std::uint8_t> file(data, data + size);
  if (file.empty()) file.push_back(0);

  fli::reset_system();
  // Key once the first pass is over, so the loop ends after exactly one pass.
  platform::choose_hosts(platform::HostChoice::MemoryOnly, fli::key_after_passes(1));
  fli::animation_file = fmemopen(file.data(), size == 0 ? 1 : size, "rb");
  if (!fli::animation_file) return 0;
  try {
    fli::play_animation();
  } catch (const fli::ProgramExit&) {
    // A one-line fault: the expected end for most malformed input.
  }
  // Closes the stream before its buffer goes away.
  fli::reset_system();
  return 0;
}
