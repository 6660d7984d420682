// Running the system in process on the memory-only host, and the real
// programs as a user runs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fli/writer.h"
#include "platform/hosts/hosts.h"
#include "player/unattended.h"

namespace writer = fli::writer;

namespace fixture {

using writer::Bytes;

// Every module back to its state at program start, on the memory-only host
// with no script: for tests that drive the decoders themselves.
void reset_system();

// A file in a fresh temporary directory, removed at process exit.
std::string write_temp_file(const Bytes& bytes, const std::string& name = "test.fli");

struct RunResult {
  int status;
  std::string error_output;  // exactly what was written to standard error
};

// Plays a file unattended (player/unattended.h), capturing standard error.
RunResult run_player_on_file(const std::string& path, const fli::ConsoleScript& script = {},
                             const fli::PlaybackObserver& observer = {});
// The same for a file holding `bytes`.
RunResult run_player_on(const Bytes& bytes, const fli::ConsoleScript& script = {},
                        const fli::PlaybackObserver& observer = {});

// The player's entry point with these arguments (argv[0] is "fliplayer") on
// the chosen hosts, with no key ever: for the faults met before playback.
RunResult run_entry_point(const std::vector<std::string>& arguments,
                          platform::HostChoice hosts = platform::HostChoice::MemoryOnly);

// An observer that calls `on_poll()` at every console poll; `on_poll` must
// outlive the playback.
template <class OnPoll>
fli::PlaybackObserver poll_observer(OnPoll& on_poll) {
  return {.context = &on_poll, .console_polled = [](void* context) { (*static_cast<OnPoll*>(context))(); }};
}

// The visible picture and the DAC, copied.
std::vector<std::uint8_t> visible_picture();
std::vector<std::uint8_t> dac_copy();

// The real test files are found in FLI_TESTDATA_DIR: the environment
// variable when it is set, else the CMake cache variable of that name (by
// default ../shared/testdata beside the project).
std::string testdata_dir();
std::string testdata_path(const std::string& relative);
// Why the real test files cannot be used (their folder is missing, and how to
// point at another), or "" when they can.
std::string testdata_missing();

// Skips the test, with its reason, when the real test files are not there.
#define SKIP_WITHOUT_TESTDATA()                                                                  \
  if (const std::string testdata_reason = fixture::testdata_missing(); !testdata_reason.empty()) \
  GTEST_SKIP() << testdata_reason
Bytes read_file(const std::string& path);

// A real program run with standard input from /dev/null; the first argument
// is the program, found on PATH when it has no slash.
struct ProgramRun {
  int status;  // the exit status, or -1 when a signal ended the program
  std::string out;
  std::string err;
};
ProgramRun run_program(const std::vector<std::string>& command);

// A real program run with standard input and error on a pseudo-terminal and
// standard output to /dev/null; returns what it wrote on the terminal and
// sets `status` to what waitpid gave.
std::string run_program_on_a_terminal(const std::vector<std::string>& command, int& status);

}  // namespace fixture
