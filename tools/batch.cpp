#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/file_name.h"
#include "base/signals.h"
#include "fli/records.h"
#include "flitool.h"
#include "progress.h"
#include "report.h"

extern char** environ;

namespace flitool {
namespace {

namespace fs = std::filesystem;

using base::STATUS_DONE;
using base::STATUS_FAULT;
using base::STATUS_USAGE;
// An input not read or an output not written.
constexpr int STATUS_OUTPUT_ERROR = base::STATUS_FAILED;

// How each command names what it writes for one input NAME: NAME plus an
// extension, or a folder NAME/ for frames. video's comes from --format.
struct OutputKind {
  const char* command;
  const char* extension;  // "" for a folder
};

constexpr OutputKind OUTPUT_KINDS[] = {
    {"frames", ""},   {"gif", ".gif"},   {"webp", ".webp"},
    {"apng", ".png"}, {"sheet", ".png"}, {"video", ".mkv"},
};

std::string extension_for(const char* command, const Request& request) {
  const std::string_view name = command;
  if (name == "video" && request.container) {
    switch (*request.container) {
      case formats::video::Container::Mp4:
        return ".mp4";
      case formats::video::Container::WebM:
        return ".webm";
      case formats::video::Container::Matroska:
        return ".mkv";
    }
  }
  for (const OutputKind& kind : OUTPUT_KINDS) {
    if (name == kind.command) return kind.extension;
  }
  return "";
}

// One input as found, in input order: the worker's job, or a line already
// decided (an input that is not there, a folder that cannot be read).
struct Input {
  std::string path;
  std::string out;
  std::optional<base::Error> refused;
};

bool named_as_animation(const fs::path& name) {
  const std::string extension = base::extension_of(name.string());
  return extension == ".fli" || extension == ".flc";
}

// Appends what the folder `folder` holds to `inputs`, its subfolders
// searched in turn, each folder's entries in the order of their names.
// Links are not followed: a linked folder could lead back up the tree, and
// a linked file would be converted twice.
void search(const fs::path& folder, const fs::path& relative, const fs::path& to,
            const std::string& extension, std::vector<Input>& inputs) {
  std::error_code error;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename());
  }
  if (error) {
    inputs.push_back({folder.string(), "", base::fail(folder.string(), base::system_reason(error.value()))});
    return;
  }
  std::sort(names.begin(), names.end());
  for (const fs::path& name : names) {
    const fs::path path = folder / name;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) continue;  // gone since it was listed
    if (fs::is_directory(status)) {
      search(path, relative / name, to, extension, inputs);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    bool readable = true;
    const bool animation = looks_like_animation(path.string(), readable);
    if (!readable && !named_as_animation(name)) {
      inputs.push_back({path.string(), "", base::fail(path.string(), base::system_reason(errno))});
      continue;
    }
    if (!animation) continue;
    inputs.push_back({path.string(), (to / relative / name.stem()).string() + extension, std::nullopt});
  }
}

// Every input of the command line, in order, with its output.
std::vector<Input> find_inputs(const std::vector<std::string>& arguments, const fs::path& to,
                               const std::string& extension) {
  std::vector<Input> inputs;
  for (const std::string& argument : arguments) {
    struct stat info {};
    if (::stat(argument.c_str(), &info) != 0) {
      inputs.push_back({argument, "", base::fail(argument, base::system_reason(errno))});
    } else if (S_ISDIR(info.st_mode)) {
      search(argument, "", to, extension, inputs);
    } else {
      const fs::path name = fs::path(argument).filename();
      inputs.push_back({argument, (to / name.stem()).string() + extension, std::nullopt});
    }
  }
  return inputs;
}

// The first two inputs whose outputs would be one, or nothing.
std::optional<std::pair<const Input*, const Input*>> colliding(const std::vector<Input>& inputs) {
  std::map<std::string, const Input*> seen;
  for (const Input& input : inputs) {
    if (input.refused) continue;
    const auto [at, added] = seen.emplace(fs::path(input.out).lexically_normal().string(), &input);
    if (!added) return std::make_pair(at->second, &input);
  }
  return std::nullopt;
}

// The workers running, for the signal handlers: a signal that ends flitool
// ends them too, each removing its own temporary files. The terminal's
// Ctrl-C reaches them as one process group already; this is for a signal
// sent to flitool alone.
std::atomic<pid_t> running_workers[MOST_JOBS];

void end_workers() {
  for (std::atomic<pid_t>& worker : running_workers) {
    const pid_t pid = worker.load();
    if (pid > 0) ::kill(pid, SIGTERM);
  }
}

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

struct Worker {
  std::size_t input = 0;
  std::size_t slot = 0;
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// What a worker left: its status and its two streams.
struct Outcome {
  bool done = false;
  int status = STATUS_DONE;
  std::string out;
  std::string err;
};

// Starts flitool on one input. The ending signals are held until its pid is
// listed, so that none ends flitool in between and leaves it running.
base::Result<Worker> start_worker(const std::vector<std::string>& words, std::size_t slot) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return base::fail("cannot start a worker: " + base::system_reason(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int reason = errno;
    ::close(out[0]);
    ::close(out[1]);
    return base::fail("cannot start a worker: " + base::system_reason(reason));
  }
  std::vector<std::string> storage = words;
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  sigset_t ending;
  sigset_t before;
  sigemptyset(&ending);
  for (const int signal_number : ENDING_SIGNALS) sigaddset(&ending, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &before);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  if (spawned == 0) running_workers[slot].store(pid);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return base::fail("cannot start a worker: " + base::system_reason(spawned));
  }
  return Worker{.slot = slot, .pid = pid, .out = out[0], .err = err[0]};
}

// Reads what is there on `fd` into `text`; closes it and sets it to -1 at
// its end.
void drain(int& fd, std::string& text) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
}

// The run's status after a file's: usage outweighs an input not read or an
// output not written, which outweighs a fault, which outweighs success.
int worse(int a, int b) {
  const auto rank = [](int status) {
    switch (status) {
      case STATUS_DONE:
        return 0;
      case STATUS_FAULT:
        return 1;
      case STATUS_USAGE:
        return 3;
      default:
        return 2;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

std::uint32_t machine_cores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<std::uint32_t>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Prints what the worker for `input` left: its lines on standard error as
// they are (each names the file already), and those on standard output
// after the file's name.
void print_outcome(const Input& input, const Outcome& outcome) {
  std::fputs(outcome.err.c_str(), stderr);
  std::size_t start = 0;
  while (start < outcome.out.size()) {
    std::size_t end = outcome.out.find('\n', start);
    if (end == std::string::npos) end = outcome.out.size();
    std::printf("%s: %.*s\n", input.path.c_str(), static_cast<int>(end - start), outcome.out.data() + start);
    start = end + 1;
  }
  std::fflush(stdout);
}

}  // namespace

std::string batch_mistake(const char* command, const Request& request) {
  if (request.to.empty()) return request.jobs != 0 ? "--jobs goes with --to DIR" : "";
  if (std::string_view(command) == "sheet" && !request.json_path.empty()) {
    return "--json names one description; with --to each sheet's is NAME.json beside it";
  }
  return "";
}

bool looks_like_animation(const std::string& path, bool& readable) {
  readable = true;
  const bool named = named_as_animation(fs::path(path).filename());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    readable = false;
    return named;
  }
  // The file's header and the type of its first record.
  std::uint8_t header[fli::FLI_HEADER_BYTES + fli::record_at::TYPE + 2];
  std::size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readable = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const int reason = errno;
  ::close(fd);
  errno = reason;
  if (named) return true;
  if (got < sizeof header) return false;
  const std::uint16_t magic = fli::read_u16(header + fli::header_at::MAGIC);
  const std::uint16_t record = fli::read_u16(header + fli::FLI_HEADER_BYTES + fli::record_at::TYPE);
  return (magic == fli::FLI_MAGIC || magic == fli::FLC_MAGIC) &&
         (record == fli::FRAME_MAGIC || (magic == fli::FLC_MAGIC && record == fli::PREFIX_TYPE));
}

int run_batch(const char* command, ExportPlan (*make)(const Request& request), const Request& request) {
  const std::vector<Input> inputs =
      find_inputs(request.operands, request.to, extension_for(command, request));
  if (const auto both = colliding(inputs)) {
    return end_command(base::fail(both->first->path + " and " + both->second->path +
                                  " would both be written to " + both->second->out + "; convert them apart"));
  }
  // The options are checked once, as the first worker would, before any work.
  for (const Input& input : inputs) {
    if (input.refused) continue;
    Request one = request;
    one.operands = {input.path, input.out};
    const ExportPlan plan = make(one);
    if (!plan.usage.empty()) {
      return end_command(base::usage(plan.usage + " (try flitool " + command + " --help)"));
    }
    break;
  }

  // The worker's command line: the same options, then the one input and its
  // output, after "--" so that neither is taken for an option.
  std::vector<std::string> words = {"flitool", command};
  for (const GivenOption& option : request.given) {
    words.push_back("--" + option.name + (option.value ? "=" + *option.value : ""));
  }
  words.push_back("--");

  const std::uint32_t jobs = request.jobs != 0 ? request.jobs : std::min(machine_cores(), MOST_JOBS);
  const base::Result<int> entry = base::undo_on_signal({.on_end = end_workers});
  std::vector<Outcome> outcomes(inputs.size());
  std::vector<Worker> running;
  std::vector<bool> slots_taken(jobs, false);
  ProgressBar bar;
  const bool show_bar = ::isatty(STDERR_FILENO) == 1;
  std::optional<std::uint32_t> drawn;
  const auto total = static_cast<std::uint32_t>(inputs.size());
  std::uint32_t finished = 0;
  std::size_t next_to_start = 0;
  std::size_t next_to_print = 0;
  int status = STATUS_DONE;
  const auto finish = [&](std::size_t index) {
    outcomes[index].done = true;
    ++finished;
  };

  while (next_to_print < inputs.size()) {
    while (running.size() < jobs && next_to_start < inputs.size()) {
      const std::size_t index = next_to_start++;
      const Input& input = inputs[index];
      if (input.refused) {
        finish(index);
        continue;
      }
      std::error_code error;
      const fs::path folder = fs::path(input.out).parent_path();
      if (!folder.empty()) fs::create_directories(folder, error);
      if (error) {
        outcomes[index].status = STATUS_OUTPUT_ERROR;
        outcomes[index].err =
            "flitool: " + folder.string() + ": " + base::system_reason(error.value()) + "\n";
        finish(index);
        continue;
      }
      const std::size_t slot = static_cast<std::size_t>(
          std::find(slots_taken.begin(), slots_taken.end(), false) - slots_taken.begin());
      std::vector<std::string> these = words;
      these.push_back(input.path);
      these.push_back(input.out);
      base::Result<Worker> worker = start_worker(these, slot);
      if (!worker) {
        outcomes[index].status = STATUS_OUTPUT_ERROR;
        outcomes[index].err = "flitool: " + input.path + ": " + worker.error().message() + "\n";
        finish(index);
        continue;
      }
      worker->input = index;
      slots_taken[slot] = true;
      running.push_back(*worker);
    }

    // Each file's lines once every file before it has printed its own.
    bool printed = false;
    for (; next_to_print < inputs.size() && outcomes[next_to_print].done; ++next_to_print) {
      if (!printed) bar.end();
      printed = true;
      const Input& input = inputs[next_to_print];
      const Outcome& outcome = outcomes[next_to_print];
      if (input.refused) {
        report(*input.refused);
        status = worse(status, STATUS_OUTPUT_ERROR);
      } else {
        print_outcome(input, outcome);
        status = worse(status, outcome.status);
      }
    }
    if (next_to_print >= inputs.size()) break;
    if (show_bar && (printed || drawn != finished)) {
      bar.draw("files", finished, total);
      drawn = finished;
    }
    if (running.empty()) continue;

    std::vector<pollfd> watched;
    for (const Worker& worker : running) {
      for (const int fd : {worker.out, worker.err}) {
        if (fd >= 0) watched.push_back({.fd = fd, .events = POLLIN, .revents = 0});
      }
    }
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
      return end_command(base::fail("cannot wait for the workers: " + base::system_reason(errno)));
    }
    for (auto it = running.begin(); it != running.end();) {
      Worker& worker = *it;
      Outcome& outcome = outcomes[worker.input];
      for (const pollfd& seen : watched) {
        if (seen.revents == 0) continue;
        if (seen.fd == worker.out) drain(worker.out, outcome.out);
        if (seen.fd == worker.err) drain(worker.err, outcome.err);
      }
      if (worker.out >= 0 || worker.err >= 0) {
        ++it;
        continue;
      }
      // Unlisted before it is reaped, so that no signal reaches another
      // process given its pid.
      running_workers[worker.slot].store(0);
      int wait_status = 0;
      while (::waitpid(worker.pid, &wait_status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(wait_status)) {
        outcome.status = WEXITSTATUS(wait_status);
      } else {
        outcome.status = STATUS_OUTPUT_ERROR;
        outcome.err += "flitool: " + inputs[worker.input].path + ": its worker ended by signal " +
                       std::to_string(WTERMSIG(wait_status)) + "\n";
      }
      slots_taken[worker.slot] = false;
      finish(worker.input);
      it = running.erase(it);
    }
  }
  bar.end();
  if (entry) base::forget_on_signal(*entry);
  return status;
}

}  // namespace flitool
