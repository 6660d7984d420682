// The emulated adapter and console, and the choice of host that shows them.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/tty.h"
#include "platform/video.h"

namespace platform {

namespace adapter {
std::uint8_t memory[DISPLAY_MEMORY_BYTES];
bool picture_changed = false;
std::uint64_t bytes_written = 0;
}  // namespace adapter

namespace {

using adapter::bytes_written;
using adapter::memory;
using adapter::picture_changed;

std::uint8_t video_mode = TEXT_MODE;
std::uint8_t dac_registers[DAC_BYTES];

HostChoice host_choice = HostChoice::SystemHosts;
PollHook poll_hook;
// Null unless graphics mode was set successfully; setting another mode or resetting the machine
// destroys the host.
std::unique_ptr<Host> open_host;
std::string program_title = "fliplayer";

std::deque<std::uint8_t> key_queue;
// Latched at end of input or on a failed read, so later polls return at once. Only reset_machine
// clears it.
bool stdin_ended = false;

// The memory-only host shows nothing; its console is the poll hook.
class MemoryHost final : public Host {
 public:
  void poll() override {
    if (poll_hook) poll_hook();
  }
};

// A window is tried first, and the terminal only if that gives no host. A null result makes
// set_video_mode fail.
std::unique_ptr<Host> open_chosen_host() {
  switch (host_choice) {
    case HostChoice::MemoryOnly:
      return std::make_unique<MemoryHost>();
    case HostChoice::None:
      return nullptr;
    case HostChoice::SystemHosts:
      break;
  }
  if (auto window = open_window_host(program_title)) return window;
  return open_terminal_host(program_title);
}

// A byte waiting on standard input is a key; end of input is not.
void read_waiting_input_byte() {
  if (stdin_ended) return;
  pollfd request{STDIN_FILENO, POLLIN, 0};
  // The zero timeout keeps a console poll from blocking here when no byte is waiting.
  if (::poll(&request, 1, 0) <= 0) return;
  // Hang-ups and errors go on to the read as well, so that its failure sets stdin_ended.
  if ((request.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  std::uint8_t byte = 0;
  if (::read(STDIN_FILENO, &byte, 1) == 1) {
    key_queue.push_back(byte);
  } else {
    stdin_ended = true;
  }
}

}  // namespace

std::uint8_t get_video_mode() { return video_mode; }

bool set_video_mode(std::uint8_t mode) {
  if (mode == GRAPHICS_MODE) {
    // Opened before any state is touched, so on failure the mode, memory, palette and any earlier
    // host stay as they were.
    std::unique_ptr<Host> host = open_chosen_host();
    if (!host) return false;
    std::memset(memory, 0, sizeof memory);
    std::memcpy(dac_registers, DEFAULT_PALETTE.data(), sizeof dac_registers);
    picture_changed = true;
    video_mode = mode;
    open_host = std::move(host);
    // Comes after the assignment, which destroys a host still open; a destructor that leaves raw
    // input would otherwise undo this.
    if (host_choice == HostChoice::SystemHosts) tty::enter_raw_input();
    return true;
  }
  open_host.reset();
  tty::leave_raw_input();
  video_mode = mode;
  return true;
}

void set_dac_block(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb) {
  if (first >= DAC_ENTRIES) return;
  // Cuts the block off at the last entry: with 256 entries, first 250 and count 10 write 6.
  const std::size_t entries = std::min<std::size_t>(count, DAC_ENTRIES - first);
  // The DAC's registers hold 6 bits; the top two bits of each byte are lost.
  // Eight at a time: a full palette is 768 bytes.
  std::uint8_t* const registers = dac_registers + first * 3;
  const std::size_t bytes = entries * 3;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t values;
    std::memcpy(&values, rgb + i, 8);
    values &= 0x3F3F3F3F3F3F3F3F;
    std::memcpy(registers + i, &values, 8);
  }
  // Handles the 0 to 7 bytes left over. One entry is 3 bytes and is written entirely here.
  for (; i < bytes; ++i) registers[i] = rgb[i] & 0x3F;
  picture_changed = true;
}

const std::uint8_t* display_memory() { return memory; }
const std::uint8_t* dac() { return dac_registers; }

std::uint64_t display_bytes_written() { return bytes_written; }

bool take_picture_changed() {
  bool changed = picture_changed;
  picture_changed = false;
  return changed;
}

// The host goes first because its poll may queue keys. Standard input is tried only if the queue
// is still empty, and adds at most one byte per call.
bool key_waiting() {
  if (open_host) open_host->poll();
  if (key_queue.empty() && host_choice == HostChoice::SystemHosts) read_waiting_input_byte();
  return !key_queue.empty();
}

std::uint8_t read_key() {
  if (key_queue.empty()) return 0;
  std::uint8_t code = key_queue.front();
  key_queue.pop_front();
  return code;
}

void queue_key(std::uint8_t code) { key_queue.push_back(code); }

// A host already open stays, but an open MemoryHost calls the new hook from its next poll, and
// key_waiting follows the new choice at once.
void choose_hosts(HostChoice choice, PollHook on_poll) {
  host_choice = choice;
  poll_hook = std::move(on_poll);
}

void set_program_title(const std::string& title) { program_title = title; }

// The host choice, poll hook and program title survive a reset. The host is destroyed before the
// queue and flags are cleared, so nothing it does while closing is left in them.
void reset_machine() {
  open_host.reset();
  tty::leave_raw_input();
  video_mode = TEXT_MODE;
  std::memset(memory, 0, sizeof memory);
  std::memset(dac_registers, 0, sizeof dac_registers);
  picture_changed = false;
  bytes_written = 0;
  key_queue.clear();
  stdin_ended = false;
}

}  // namespace platform
