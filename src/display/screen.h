// The 320 x 200 x 256 screen surface and its palette, over the platform's
// video services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine/video.h"

namespace fli {

extern std::uint8_t saved_video_mode;

// 1 when graphics mode is set, 0 when no screen can be set up.
int enter_graphics();
int restore_video();
// True between a successful enter_graphics and restore_video.
bool graphics_on();

void set_palette_block(std::uint16_t first, std::uint16_t count, const std::uint8_t* table);

// The screen's memory: a 64 KiB window, of which the first 64000 bytes show.
constexpr std::size_t SCREEN_WINDOW_BYTES = platform::DISPLAY_MEMORY_BYTES;

// Offset in display memory of column x of row y: rows are 320 bytes apart and
// the sum wraps at the 64 KiB window.
constexpr std::uint16_t screen_offset(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(x + 320u * y);
}

// One call per run, so defined here for the decoders' loops to take in.
inline void screen_copy(std::uint16_t x, std::uint16_t y, std::uint16_t n, const std::uint8_t* source) {
  platform::copy_to_display(screen_offset(x, y), source, n);
}

inline void screen_fill(std::uint16_t x, std::uint16_t y, std::uint16_t n, std::uint8_t value) {
  platform::fill_display(screen_offset(x, y), value, n);
}

// Bytes painted by screen_copy and screen_fill since the machine's reset.
inline std::uint64_t screen_bytes_painted() { return platform::display_bytes_written(); }

// For loops that check their own bounds and write the screen's memory
// directly: the whole window, and the record of what they painted (as
// screen_copy and screen_fill keep it).
inline std::uint8_t* screen_window() { return platform::adapter::memory; }

inline void note_screen_painted(std::size_t bytes) {
  platform::adapter::bytes_written += bytes;
  platform::adapter::picture_changed = true;
}

// Moves of one run within the window, its bounds already checked: the C
// library's memcpy and memset, whose library versions move short runs without
// a loop. (wide_moves.h has the other kind.)
struct LibraryMoves {
  static void copy(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
    std::memcpy(target, source, platform::adapter::hidden(n));
  }
  static void fill(std::uint8_t* target, std::uint8_t value, std::size_t n) {
    std::memset(target, value, platform::adapter::hidden(n));
  }
};

void reset_display();

}  // namespace fli
