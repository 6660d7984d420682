// Pictures of the emulated machine as indexed-colour PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace flitool {

// Writes the visible picture, 320 x 200 bytes of display memory, as an 8-bit
// indexed-colour PNG whose palette is `colours` (256 entries of 0xFFRRGGBB,
// as the machine's palette() shows the DAC). The pixel values are the display
// memory bytes unchanged. The picture appears under `path` only once it is
// complete. Returns an empty string on success, otherwise why the file could
// not be written (the system's reason where it gives one).
std::string write_indexed_png(const std::string& path, const std::uint8_t* display_memory,
                              const std::uint32_t* colours);

}  // namespace flitool
