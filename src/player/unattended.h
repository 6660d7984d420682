// Playing a file with no person at the keyboard: for tools, tests, the
// fuzzer and the benchmarks. The system runs as the player runs it, on the
// memory-only host, whose console follows a script.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/player.h"

namespace fli {

// When the console has a key. A rule set to 0 never gives one.
struct ConsoleScript {
  // At the first poll after this many passes are complete.
  std::uint64_t key_after_passes = 1;
  // At this poll, counting from 1.
  std::uint64_t key_at_poll = 0;
};

// Resets the system and plays `path` as the player's entry point does
// (opening it and reporting a file that cannot be opened), watched by
// `observer`. Returns the exit status; a fault's message has gone to standard
// error, or, when `fault_message` is given, is kept there as the player would
// have written it. The machine and the modules keep their state afterwards
// for the caller to read, until the next reset.
int play_unattended(const std::string& path, const ConsoleScript& script = {},
                    const PlaybackObserver& observer = {}, std::string* fault_message = nullptr);

// The same for a stream already open, such as a file in memory; the next
// reset closes it.
int play_unattended(std::FILE* file, const ConsoleScript& script = {}, const PlaybackObserver& observer = {},
                    std::string* fault_message = nullptr);

}  // namespace fli
