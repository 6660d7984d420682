// The emulated adapter and its console.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/machine/console.h"
#include "platform/machine/host.h"
#include "platform/machine/video.h"

namespace platform {

namespace adapter {
std::uint8_t memory[DISPLAY_MEMORY_BYTES];
// Raised here by a switch to graphics mode and by DAC writes; take_picture_changed lowers it.
bool picture_changed = false;
std::uint64_t bytes_written = 0;
}  // namespace adapter

namespace {

using adapter::bytes_written;
using adapter::memory;
using adapter::picture_changed;

std::uint8_t video_mode = TEXT_MODE;
std::uint8_t dac_registers[DAC_BYTES];

// The DAC as 8-bit colours, brought up to date when read after the DAC
// changed: decoding writes the DAC far more often than anything shows it.
std::uint32_t palette_colours[DAC_ENTRIES];
// Starts true because palette_colours begins as zeros, without the 0xFF top byte that palette()
// gives each entry.
bool palette_stale = true;

HostOpener host_opener;
KeyReader key_reader;
std::unique_ptr<Host> open_host;

std::deque<std::uint8_t> key_queue;

}  // namespace

std::uint8_t get_video_mode() { return video_mode; }

bool set_video_mode(std::uint8_t mode) {
  if (mode == GRAPHICS_MODE) {
    // With no opener connected this is null and the call fails before changing anything, so a host
    // already open keeps running.
    std::unique_ptr<Host> host = host_opener ? host_opener() : nullptr;
    if (!host) return false;
    std::memset(memory, 0, sizeof memory);
    std::memcpy(dac_registers, DEFAULT_PALETTE.data(), sizeof dac_registers);
    // The registers were just overwritten without going through set_dac_block, so the cached
    // colours have to be marked out of date here too.
    palette_stale = true;
    picture_changed = true;
    video_mode = mode;
    open_host = std::move(host);
    return true;
  }
  // Any mode other than GRAPHICS_MODE closes the host and succeeds; display memory and the DAC
  // keep their contents.
  open_host.reset();
  video_mode = mode;
  return true;
}

void set_dac_block(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb) {
  if (first >= DAC_ENTRIES) return;
  const std::size_t entries = std::min<std::size_t>(count, DAC_ENTRIES - first);
  // The DAC's registers hold 6 bits; the top two bits of each byte are lost.
  // Eight at a time: a full palette is 768 bytes.
  std::uint8_t* const registers = dac_registers + first * 3;
  const std::size_t bytes = entries * 3;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t values;
    // memcpy allows for registers starting at any multiple of 3, where a direct 64-bit access
    // could be misaligned. The mask is the same in each byte, so byte order does not matter: 0xFF
    // becomes 0x3F wherever it sits.
    std::memcpy(&values, rgb + i, 8);
    values &= 0x3F3F3F3F3F3F3F3F;
    std::memcpy(registers + i, &values, 8);
  }
  for (; i < bytes; ++i) registers[i] = rgb[i] & 0x3F;
  palette_stale = true;
  picture_changed = true;
}

const std::uint8_t* display_memory() { return memory; }
const std::uint8_t* dac() { return dac_registers; }

// Returns the same array each time, but only a call here refreshes it after a DAC change, so a
// host must call again for each picture and not keep the pointer alone.
const std::uint32_t* palette() {
  if (palette_stale) {
    for (std::size_t entry = 0; entry < DAC_ENTRIES; ++entry) {
      const std::uint8_t* rgb = dac_registers + entry * 3;
      palette_colours[entry] = 0xFF000000u | static_cast<std::uint32_t>(expand_dac_value(rgb[0])) << 16 |
                               static_cast<std::uint32_t>(expand_dac_value(rgb[1])) << 8 |
                               expand_dac_value(rgb[2]);
    }
    palette_stale = false;
  }
  return palette_colours;
}

std::uint64_t display_bytes_written() { return bytes_written; }

// Reading lowers the flag, so each change is reported to one caller only; a second reader would
// miss it.
bool take_picture_changed() {
  bool changed = picture_changed;
  picture_changed = false;
  return changed;
}

bool key_waiting() {
  if (open_host) open_host->poll();
  // Checked after the poll, which may have queued keys. A host that reads the terminal itself must
  // be the sole reader: TerminalHost filters the terminal's answers out of its input, and
  // key_reader would compete for the same bytes.
  if (key_queue.empty() && key_reader && !(open_host && open_host->reads_keys())) key_reader();
  return !key_queue.empty();
}

std::uint8_t read_key() {
  // A queued code can also be 0, as the first half of an extended key, so a result of 0 does not
  // prove that the queue was empty.
  if (key_queue.empty()) return 0;
  std::uint8_t code = key_queue.front();
  key_queue.pop_front();
  return code;
}

std::size_t keys_queued() { return key_queue.size(); }

void queue_key(std::uint8_t code) { key_queue.push_back(code); }

// The new opener is used at the next switch to graphics mode and leaves an open host alone; the
// new key reader serves from the next poll.
void connect_hosts(HostOpener open_host_now, KeyReader read_keys) {
  host_opener = std::move(open_host_now);
  key_reader = std::move(read_keys);
}

// The connected opener and key reader are kept, so graphics mode can be set again without another
// connect_hosts call.
void reset_machine() {
  open_host.reset();
  video_mode = TEXT_MODE;
  std::memset(memory, 0, sizeof memory);
  std::memset(dac_registers, 0, sizeof dac_registers);
  palette_stale = true;
  picture_changed = false;
  bytes_written = 0;
  key_queue.clear();
}

}  // namespace platform
