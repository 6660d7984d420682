// FLI files (magic 0xAF11) read by the player's rules, with all state in the
// object, so that several can be read at once and a fault comes back as an
// error instead of ending the process. What it paints, loads into the DAC,
// counts and reports is what the player does on the same bytes: the 64 KiB
// window whose row offsets wrap at 16 bits and whose runs are cut at its end,
// rows 320 bytes apart, a DAC of 6-bit values starting from the adapter's
// default palette, chunks found by decoding (the pad byte after an odd chunk
// stepped over), records of at most 50000 bytes of data, every fault in the
// player's words. A differential test holds the two equal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "fli/records.h"

namespace flc {

class Input;

class FliDecoder {
 public:
  // The window's size, and the picture shown from its start.
  static constexpr std::size_t WINDOW_BYTES = 65536;
  static constexpr std::uint32_t WIDTH = fli::PICTURE_WIDTH;
  static constexpr std::uint32_t HEIGHT = fli::PICTURE_HEIGHT;

  // Reads and checks the file header (its magic first, then its length).
  // Sets `*input_failed` (when given) when the error is the input failing.
  static base::Result<FliDecoder> from_input(std::unique_ptr<Input> input, bool* input_failed = nullptr);

  FliDecoder(FliDecoder&&) noexcept;
  FliDecoder& operator=(FliDecoder&&) noexcept;
  ~FliDecoder();

  const fli::FliHeader& header() const;
  // Records a first pass reads: frames + 1, in 16 bits as the player counts.
  std::uint16_t record_count() const;

  // Reads and decodes the pass's next record. Returns false when the pass is
  // over: its records all read, or the file ends where a record would begin.
  // After an error, input_failed() says whether the input failed (its words
  // are the system's reason) rather than the file's bytes.
  base::Result<bool> next();
  bool input_failed() const;
  // The number of the record last read (the player's frame number).
  std::uint32_t record() const;
  // Starts a later pass as the player does: at record 1, from where the
  // first pass found it, when the first pass reached record 1 and the file
  // has two records or more; else the pass is empty. The picture and DAC
  // stay as they are.
  void restart();
  // Back to the state just after the header was read: the window all 0, the
  // DAC the adapter's default, the first pass about to begin.
  void start_over();

  // The display memory (WINDOW_BYTES, rows WIDTH apart) and the DAC (256 x
  // red, green, blue of 0 to 63).
  const std::uint8_t* window() const;
  const std::uint8_t* dac() const;
  // The span of window offsets [begin, end) written since the last call;
  // empty (begin == end) when none was.
  void take_changed(std::uint32_t& begin, std::uint32_t& end);

  std::uint64_t records_decoded() const;
  std::uint64_t chunks_decoded() const;

 private:
  struct State;
  explicit FliDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace flc
