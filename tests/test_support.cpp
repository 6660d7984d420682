/*
 * Runs the player inside the test process, or a real program in a forked child, and hands back its
 * exit status with what it wrote. In-process runs capture standard error through GoogleTest, while
 * child runs collect output through temporary files or a pseudo-terminal. Input and output files
 * share one temporary directory, created on first use, so a file written again under the same name
 * replaces the earlier one.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/machine/video.h"
#include "player/fault.h"
#include "player/player.h"

namespace fixture {

void reset_system() {
  fli::reset_system();
  platform::choose_hosts(platform::HostChoice::MemoryOnly);
}

namespace {
// The static initialiser runs once per process, so each caller gets the same directory. mkdtemp
// replaces the XXXXXX in place, which is why the pattern is a mutable string.
const std::filesystem::path& temp_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fli-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Constructed only after mkdtemp has succeeded, so its destructor at normal exit removes the
    // directory that was really made.
    static struct Remover {
      std::string path;
      ~Remover() { std::filesystem::remove_all(path); }
    } remover{pattern};
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// The pointers refer into `storage`, which must outlive the result and stay unmodified. The
// closing null is what execvp needs to find the end.
std::vector<char*> argv_of(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}
}  // namespace

// The stream is closed on return, so the file can be opened by path straight away.
std::string write_temp_file(const Bytes& bytes, const std::string& name) {
  const std::string path = (temp_dir() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

RunResult run_player_on_file(const std::string& path, const fli::ConsoleScript& script,
                             const fli::PlaybackObserver& observer) {
  testing::internal::CaptureStderr();
  const int status = fli::play_unattended(path, script, observer);
  return RunResult{status, testing::internal::GetCapturedStderr()};
}

RunResult run_player_on(const Bytes& bytes, const fli::ConsoleScript& script,
                        const fli::PlaybackObserver& observer) {
  return run_player_on_file(write_temp_file(bytes), script, observer);
}

RunResult run_entry_point(const std::vector<std::string>& arguments, platform::HostChoice hosts) {
  fli::reset_system();
  platform::choose_hosts(hosts);
  std::vector<std::string> storage{"fliplayer"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argv_of(storage);
  testing::internal::CaptureStderr();
  int status = 0;
  try {
    status = fli::fliplayer_main(static_cast<int>(storage.size()), argv.data());
  } catch (const fli::ProgramExit& exit) {
    // An exit thrown from inside the player becomes an ordinary status, and the capture below
    // still gets collected.
    status = exit.status;
  }
  return RunResult{status, testing::internal::GetCapturedStderr()};
}

std::vector<std::uint8_t> visible_picture() {
  const std::uint8_t* memory = platform::display_memory();
  return {memory, memory + platform::VISIBLE_BYTES};
}

std::vector<std::uint8_t> dac_copy() {
  const std::uint8_t* dac = platform::dac();
  return {dac, dac + platform::DAC_BYTES};
}

std::string testdata_dir() {
  const char* given = std::getenv("FLI_TESTDATA_DIR");
  // A variable set to the empty string counts as unset and falls back to the compiled-in folder.
  return given && *given ? given : FLI_TESTDATA_DIR;
}

std::string testdata_path(const std::string& relative) { return testdata_dir() + "/" + relative; }

std::string testdata_missing() {
  const std::string dir = testdata_dir();
  // With an error code, a failed lookup yields false instead of throwing.
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return "";
  return "no test data folder " + dir +
         "; set FLI_TESTDATA_DIR (environment or CMake cache variable) to point at another";
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProgramRun run_program(const std::vector<std::string>& command) {
  // Both files must exist before the fork, since the child opens them without O_CREAT. Using files
  // rather than pipes lets the parent wait first and read afterwards, however much is written.
  const std::string out = write_temp_file({}, "program.out");
  const std::string err = write_temp_file({}, "program.err");
  std::vector<std::string> storage = command;
  std::vector<char*> argv = argv_of(storage);
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_TRUNC), err_fd = open(err.c_str(), O_WRONLY | O_TRUNC);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || null_fd < 0) _exit(120);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit skips static destructors, so the child does not delete
    // the temporary directory its parent is still using.
    _exit(121);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return {-1, "", "fork or wait failed"};
  auto text = [](const std::string& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
  };
  // An exit with 255 gives 255, while death by SIGINT gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
}

std::string run_program_on_a_terminal(const std::vector<std::string>& command, int& status) {
  std::vector<std::string> storage = command;
  std::vector<char*> argv = argv_of(storage);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execvp(argv[0], argv.data());
    _exit(121);
  }
  std::string seen;
  char buffer[4096];
  // Drains the terminal before waiting, because a child blocked on a full terminal buffer would
  // never exit. Linux reports EIO once the child's side is closed, so -1 ends the loop just as 0
  // does.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(n));
  close(master);
  waitpid(child, &status, 0);
  return seen;
}

}  // namespace fixture
