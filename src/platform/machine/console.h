// Console of the emulated machine: a queue of key codes fed by the open host
// and by bytes waiting on standard input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Polls the console: while a host is open this presents the picture and waits
// for the host's next refresh. Does not consume the key.
bool key_waiting();

// Reads one waiting key code without echo; 0 when none is waiting.
std::uint8_t read_key();

// Keys already in the queue, without polling the host or standard input.
std::size_t keys_queued();

// Hosts call this for each key press they see.
void queue_key(std::uint8_t code);

}  // namespace platform
