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
// instead, for two passes, once from memory with word deltas' wide runs and
// once from a stream with their scalar twin: both must end alike, and a
// fault must be one line.
//
// Any input also goes through the reentrant FLI reading, which must leave
// what the player's pass leaves, and through the C interface, from memory
// and from a stream that gives a few bytes a call: both must give the same
// frames and end alike, and a rewind must give a pass again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/run_choice.h"
#include "flc/chunks.h"
#include "flc/decoder.h"
#include "flc/fli_decoder.h"
#include "flc/input.h"
#include "flic.h"
#include "platform/machine/video.h"
#include "player/loader.h"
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
  // Word deltas' wide runs (where the processor has them) for one reading
  // and their scalar twin for the other: the two must paint alike too.
  flc::use_wide_word_runs(true);
  const FlcOutcome from_memory = decode_flc([&] { return flc::Decoder::from_bytes(bytes); });
  flc::use_wide_word_runs(false);
  const FlcOutcome from_stream = decode_flc([&] { return flc::Decoder::from_stream(stream); });
  flc::use_wide_word_runs(true);
  if (!from_memory.same_as(from_stream)) {
    std::fprintf(stderr, "the FLC decoder read memory and a stream, or wide runs and scalar, differently\n");
    __builtin_trap();
  }
}

// One pass of the reentrant FLI reading leaves what the player's leaves.
void compare_reentrant_fli(const std::uint8_t* data, std::size_t size, const Outcome& player) {
  base::Result<flc::FliDecoder> opened = flc::FliDecoder::from_input(flc::memory_input({data, size}));
  bool faulted = !opened;
  if (opened) {
    while (true) {
      const base::Result<bool> read = opened->next();
      if (!read) faulted = true;
      if (!read || !*read) break;
    }
  }
  const bool same =
      faulted == player.faulted &&
      (!opened || (std::memcmp(opened->window(), player.memory.data(), player.memory.size()) == 0 &&
                   std::memcmp(opened->dac(), player.dac.data(), player.dac.size()) == 0));
  if (!same) {
    std::fprintf(stderr, "the reentrant FLI reading left a different picture, DAC or end than the player\n");
    __builtin_trap();
  }
}

struct Trickle {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

std::ptrdiff_t read_trickle(void* user, void* buffer, std::size_t size) {
  auto& t = *static_cast<Trickle*>(user);
  const std::size_t n = std::min({size, std::size_t{5}, t.size - t.at});
  std::memcpy(buffer, t.data + t.at, n);
  t.at += n;
  return static_cast<std::ptrdiff_t>(n);
}

// A pass through the C interface, as a list of numbers: each frame's number,
// changed area, delay and a hash of its palette and (for pictures small
// enough to hash quickly) its pixels; then the status it ended with. Every
// error must come with a message of one line.
std::vector<std::uint64_t> c_pass(flic_file* file, int status) {
  std::vector<std::uint64_t> seen;
  const auto check_message = [file] {
    const std::string message = flic_error_message(file);
    if (message.empty() || message.find('\n') != std::string::npos) {
      std::fprintf(stderr, "an error without a message of one line: '%s'\n", message.c_str());
      __builtin_trap();
    }
  };
  flic_info info{};
  if (status == FLIC_OK) status = flic_get_info(file, &info);
  flic_frame frame{};
  while (status == FLIC_OK) {
    status = flic_next_frame(file, &frame);
    if (status != FLIC_OK) break;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](const std::uint8_t* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    };
    mix(frame.palette, 768);
    if (std::uint64_t{info.width} * info.height <= 65536) {
      for (std::uint32_t y = 0; y < info.height; ++y) mix(frame.pixels + y * frame.stride, info.width);
    }
    if (frame.changed_x + std::uint64_t{frame.changed_width} > info.width ||
        frame.changed_y + std::uint64_t{frame.changed_height} > info.height) {
      std::fprintf(stderr, "a changed area past the picture\n");
      __builtin_trap();
    }
    seen.insert(seen.end(), {frame.number, frame.changed_x, frame.changed_y, frame.changed_width,
                             frame.changed_height, frame.delay_ms, hash});
  }
  if (status < 0) check_message();
  seen.push_back(static_cast<std::uint64_t>(status));
  return seen;
}

void fuzz_c_interface(const std::uint8_t* data, std::size_t size) {
  flic_file* memory = nullptr;
  const int opened = flic_open_memory(data, size, &memory);
  const std::vector<std::uint64_t> from_memory = c_pass(memory, opened);

  Trickle trickle{data, size};
  const flic_io io{read_trickle, nullptr};
  flic_file* stream = nullptr;
  const int stream_opened = flic_open_io(&io, &trickle, &stream);
  const std::vector<std::uint64_t> from_stream = c_pass(stream, stream_opened);
  flic_close(stream);
  if (from_memory != from_stream) {
    std::fprintf(stderr, "the C interface read memory and a stream differently\n");
    __builtin_trap();
  }
  if (opened == FLIC_OK && flic_rewind(memory) == FLIC_OK) (void)c_pass(memory, FLIC_OK);
  flic_close(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_c_interface(data, size);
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
  compare_reentrant_fli(data, size, checked);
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
