// Running the system in process on the memory-only host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fli_writer.h"
#include "platform/host.h"

namespace fixture {

// Every module back to its state at program start, with the memory-only host
// scripted by `on_poll`.
void reset_system(platform::PollHook on_poll = {});

// A file in a fresh temporary directory, removed at process exit.
std::string write_temp_file(const Bytes& bytes, const std::string& name = "test.fli");

struct RunResult {
  int status;
  std::string error_output;  // exactly what was written to standard error
};

// Runs the player's entry point with these arguments (argv[0] is "fliplayer").
RunResult run_player(const std::vector<std::string>& arguments);
// Runs the player on a file holding `bytes`.
RunResult run_player_on(const Bytes& bytes);

// A poll hook that queues a key at poll number `poll` (counting from 1).
platform::PollHook key_at_poll(unsigned poll);

// The visible picture and the DAC, copied.
std::vector<std::uint8_t> visible_picture();
std::vector<std::uint8_t> dac_copy();

std::string testdata_path(const std::string& relative);
Bytes read_file(const std::string& path);

}  // namespace fixture
