// libFuzzer target: one whole first pass of the playback loop, every decoder
// included, over the input as the animation file, on the memory-only host.
// A fault is a clean end (its message goes to standard error); anything the
// sanitizers see, or a pass that does not end, is a finding.
//
// The pass is played with each kind of run loop (run_choice.h): every run
// checked on its own, rows at once with the library's moves, and, where the
// processor has them, rows at once with wide moves. Any difference in what
// they leave behind is a finding too.
//
// An input with the FLC magic (0xAF12 at byte 4) goes to the FLC decoder
// instead, for two passes, once from memory and once from a stream: both
// must end alike, and a fault must be one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/run_choice.h"
#include "flc/decoder.h"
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

constexpr std::size_t COMPARED_PICTURE_BYTES = std::size_t{4} << 20;

// What two passes of the FLC decoder left behind: the records read, and the
// picture and palette at the end. The decoder stays open, so that its
// picture can be compared without a copy.
struct FlcOutcome {
  std::optional<flc::Decoder> decoder;
  std::vector<std::uint64_t> records;  // offset, type, frame number and chunks of each
  std::string fault;

  bool same_as(const FlcOutcome& other) const {
    if (records != other.records || fault != other.fault ||
        decoder.has_value() != other.decoder.has_value()) {
      return false;
    }
    if (!decoder) return true;
    const flc::Decoder& a = *decoder;
    const flc::Decoder& b = *other.decoder;
    if (a.width() != b.width() || a.height() != b.height() || a.palette() != b.palette() ||
        a.painted_bytes() != b.painted_bytes()) {
      return false;
    }
    // Larger pictures are compared by what was painted: reading the whole of
    // one that the input leaves mostly untouched costs far more than
    // decoding it, and would hide slow decoding behind the comparison.
    const std::size_t bytes = a.stride() * a.height();
    return bytes > COMPARED_PICTURE_BYTES || std::memcmp(a.indices(), b.indices(), bytes) == 0;
  }
};

template <class Open>
FlcOutcome decode_flc(Open open) {
  FlcOutcome outcome;
  // A fault must be one line.
  const auto faulted = [&](const base::Error& fault) {
    outcome.fault = fault.what;
    if (outcome.fault.empty() || outcome.fault.find('\n') != std::string::npos) {
      std::fprintf(stderr, "a fault that is not one line: '%s'\n", fault.what.c_str());
      __builtin_trap();
    }
  };
  base::Result<flc::Decoder> opened = open();
  if (!opened) {
    faulted(opened.error());
    return outcome;
  }
  outcome.decoder.emplace(std::move(opened).value());
  for (int pass = 0; pass < 2; ++pass) {
    if (pass > 0) outcome.decoder->restart();
    flc::Record record;
    while (true) {
      const base::Result<bool> read = outcome.decoder->next(record);
      if (!read) {
        faulted(read.error());
        return outcome;
      }
      if (!*read) break;
      outcome.records.insert(
          outcome.records.end(),
          {record.file_offset, record.type, record.frame.value_or(UINT32_MAX), record.chunks.size()});
    }
  }
  return outcome;
}

void fuzz_flc(std::vector<std::uint8_t>& file, std::size_t size) {
  const std::span<const std::uint8_t> bytes(file.data(), size);
  std::FILE* stream = fmemopen(file.data(), size, "rb");
  if (!stream) return;
  const FlcOutcome from_memory = decode_flc([&] { return flc::Decoder::from_bytes(bytes); });
  const FlcOutcome from_stream = decode_flc([&] { return flc::Decoder::from_stream(stream); });
  if (!from_memory.same_as(from_stream)) {
    std::fprintf(stderr, "the FLC decoder read memory and a stream differently\n");
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 6 && fli::read_u16(data + 4) == fli::FLC_MAGIC) {
    std::vector<std::uint8_t> file(data, data + size);
    fuzz_flc(file, size);
    return 0;
  }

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
