// Video services of the emulated VGA-style adapter: a mode register, a 64 KiB
// display memory window and a 256-entry DAC of 6-bit values.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/vga.h"

namespace platform {

constexpr std::uint8_t TEXT_MODE = 0x03;
constexpr std::uint8_t GRAPHICS_MODE = 0x13;
constexpr std::size_t DISPLAY_MEMORY_BYTES = 65536;
constexpr std::size_t SCREEN_WIDTH = 320;
constexpr std::size_t SCREEN_HEIGHT = 200;
constexpr std::size_t VISIBLE_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr std::size_t DAC_ENTRIES = 256;
constexpr std::size_t DAC_BYTES = DAC_ENTRIES * 3;
static_assert(DAC_BYTES == base::VGA_PALETTE_BYTES);

std::uint8_t get_video_mode();

// Setting GRAPHICS_MODE clears display memory, loads the default palette and
// opens a host (see host.h); it returns false, leaving the mode as it was,
// when no host can be opened. Setting any other mode closes the host.
bool set_video_mode(std::uint8_t mode);

// Loads `count` DAC entries from `rgb` (3 bytes each) starting at `first`;
// entries past 255 are cut off.
void set_dac_block(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb);

// The block moves below run once for every run of pixels, and most runs are a
// few pixels long, so that a call into this module would cost more than the
// move itself: they are defined here, where the decoders' loops take them in.
// Each run is one memcpy or memset, whose library versions move short runs
// without a loop. Nothing but these moves and the display's own moves
// (display/screen.h) uses the names in `adapter`.
namespace adapter {

extern std::uint8_t memory[DISPLAY_MEMORY_BYTES];
extern bool picture_changed;
extern std::uint64_t bytes_written;

// Hides a run's length from the optimiser: knowing that every run of a
// decoder is short, it would put a slower inline string loop in place of the
// library's memcpy and memset.
inline std::size_t hidden(std::size_t length) {
  __asm__("" : "+r"(length));
  return length;
}

}  // namespace adapter

// Block moves into display memory; bytes past the end of the window are cut off.
inline void copy_to_display(std::uint16_t offset, const std::uint8_t* source, std::uint16_t length_bytes) {
  const std::size_t length = std::min<std::size_t>(length_bytes, DISPLAY_MEMORY_BYTES - offset);
  std::memcpy(adapter::memory + offset, source, adapter::hidden(length));
  adapter::bytes_written += length;
  adapter::picture_changed = true;
}

inline void fill_display(std::uint16_t offset, std::uint8_t value, std::uint16_t length_bytes) {
  const std::size_t length = std::min<std::size_t>(length_bytes, DISPLAY_MEMORY_BYTES - offset);
  std::memset(adapter::memory + offset, value, adapter::hidden(length));
  adapter::bytes_written += length;
  adapter::picture_changed = true;
}

// Read-only views for hosts, tools and tests.
const std::uint8_t* display_memory();  // DISPLAY_MEMORY_BYTES
const std::uint8_t* dac();             // DAC_BYTES, red, green, blue per entry

// The DAC as a monitor shows it: DAC_ENTRIES colours as 0xFFRRGGBB, each
// 6-bit value expanded to 8 bits with expand_dac_value. Current whenever read;
// the pointer stays valid.
const std::uint32_t* palette();

// Bytes written by copy_to_display and fill_display since reset_machine: how
// much the decoders painted, for benchmarks and tools.
std::uint64_t display_bytes_written();

// True when display memory or the DAC changed since the last call; hosts use
// it to skip presenting a picture that did not change.
bool take_picture_changed();

// Expands a 6-bit DAC value to 8 bits.
constexpr std::uint8_t expand_dac_value(std::uint8_t v) { return base::expand_six_bit(v); }

// The palette that setting GRAPHICS_MODE loads.
inline const std::array<std::uint8_t, DAC_BYTES>& DEFAULT_PALETTE = base::VGA_DEFAULT_PALETTE;

// Back to power-on state: text mode, memory and DAC zero, no host.
void reset_machine();

}  // namespace platform
