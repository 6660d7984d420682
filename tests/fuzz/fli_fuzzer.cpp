// libFuzzer target: one whole first pass of the playback loop, every decoder
// included, over the input as the animation file, on the memory-only host.
// A fault is a clean end (its message goes to standard error); anything the
// sanitizers see, or a pass that does not end, is a finding.
//
// The pass is played with each kind of run loop (run_choice.h): every run
// checked on its own, rows at once with the library's moves, and, where the
// processor has them, rows at once with wide moves. Any difference in what
// they leave behind is a finding too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decode/run_choice.h"
#include "fli/frame_data.h"
#include "platform/machine/video.h"
#include "player/unattended.h"

namespace {

// What a pass left behind.
struct Outcome {
  std::vector<std::uint8_t> memory;
  std::vector<std::uint8_t> dac;
  std::uint64_t bytes_written = 0;
  std::uint32_t frame_number = 0;
  std::uint16_t data_pos = 0;
  bool faulted = false;

  bool operator==(const Outcome&) const = default;
};

Outcome play_pass(std::vector<std::uint8_t>& file, std::size_t size, fli::RunLoops loops) {
  Outcome outcome;
  fli::use_run_loops(loops);
  std::FILE* stream = fmemopen(file.data(), size == 0 ? 1 : size, "rb");
  if (!stream) return outcome;
  // A key once the first pass is over, so the loop ends after exactly one
  // pass. A fault (status 255, one line) is the expected end for most
  // malformed input.
  outcome.faulted = fli::play_unattended(stream, {.key_after_passes = 1}) != 0;
  outcome.memory.assign(platform::display_memory(),
                        platform::display_memory() + platform::DISPLAY_MEMORY_BYTES);
  outcome.dac.assign(platform::dac(), platform::dac() + platform::DAC_BYTES);
  outcome.bytes_written = platform::display_bytes_written();
  outcome.frame_number = fli::frame_number;
  outcome.data_pos = fli::data_pos;
  // Closes the stream before its buffer goes away.
  fli::reset_system();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen needs a writable buffer and refuses an empty one; an empty file
  // plays exactly like a file holding nothing but a short header read.
  std::vector<std::uint8_t> file(data, data + size);
  if (file.empty()) file.push_back(0);

  const Outcome checked = play_pass(file, size, fli::RunLoops::Checked);
  if (!(play_pass(file, size, fli::RunLoops::Library) == checked)) {
    std::fprintf(stderr, "the library run loops left a different picture or state\n");
    __builtin_trap();
  }
  if (fli::wide_runs_supported() && !(play_pass(file, size, fli::RunLoops::Wide) == checked)) {
    std::fprintf(stderr, "the wide run loops left a different picture or state\n");
    __builtin_trap();
  }
  fli::use_run_loops(fli::RunLoops::Wide);
  return 0;
}
