/*
 * Enters and leaves graphics mode, remembering the mode to return to, and passes palette blocks on
 * to the adapter.
 */
#include "display/screen.h"

#include "platform/machine/video.h"

namespace fli {

std::uint8_t saved_video_mode = platform::TEXT_MODE;

namespace {
bool in_graphics = false;
}

int enter_graphics() {
  // Read before the switch, which would replace it; a refused switch returns 0 and leaves
  // in_graphics unchanged.
  saved_video_mode = platform::get_video_mode();
  if (!platform::set_video_mode(platform::GRAPHICS_MODE)) return 0;
  in_graphics = true;
  return 1;
}

int restore_video() {
  platform::set_video_mode(saved_video_mode);
  in_graphics = false;
  return 1;
}

bool graphics_on() { return in_graphics; }

void set_palette_block(std::uint16_t first, std::uint16_t count, const std::uint8_t* table) {
  platform::set_dac_block(first, count, table);
}

// Resets the bookkeeping only; the adapter's mode is not switched.
void reset_display() {
  saved_video_mode = platform::TEXT_MODE;
  in_graphics = false;
}

}  // namespace fli
