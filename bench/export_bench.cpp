// Whole exports as users run them over folders of files: `flitool frames`
// and `flitool gif` on a.fli (385 records) and 2422.flc (28 records), each
// run as a program from start to end, into a temporary folder.
//
// The flitool built beside this benchmark is "after". When FLITOOL_BEFORE
// names another flitool program (one built at an earlier commit), the same
// exports are run with it as "before", in the same run, so that both meet
// the same machine. Use --benchmark_enable_random_interleaving=true to mix
// their repetitions.
//
// A folder of 50 copies of each, to GIF in one command (--to DIR), is
// converted with one job and with two.
//
// Counters: pictures/s is pictures written per second of wall time (the
// programs may use more than one core); bytes is what one export wrote in
// all; cpu_ms is the program's user and system time for one export.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Export {
  const char* file;  // under the shared test data
  const char* command;
  std::uint32_t pictures;  // written by one export
};

// frames writes the picture after every frame record, ring record included;
// gif leaves the ring record out.
constexpr Export EXPORTS[] = {
    {"real/a.fli", "frames", 385},
    {"real/a.fli", "gif", 384},
    {"flc/2422.flc", "frames", 28},
    {"flc/2422.flc", "gif", 27},
};

std::filesystem::path bench_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fli-export-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// Runs `program` with `arguments`, its output to /dev/null; its user and
// system time are added to `cpu_seconds`. False when it does not end with 0.
bool run(const std::string& program, const std::vector<std::string>& arguments, double& cpu_seconds) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uintmax_t bytes_under(const std::filesystem::path& path) {
  if (!std::filesystem::is_directory(path)) return std::filesystem::file_size(path);
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) total += entry.file_size();
  return total;
}

void BM_Export(benchmark::State& state, const std::string& flitool, const Export& e) {
  const std::string input = std::string(FLI_TESTDATA_DIR) + "/" + e.file;
  const std::filesystem::path out = bench_dir() / (std::string(e.command) == "gif" ? "out.gif" : "frames");
  double cpu_seconds = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
    if (!run(flitool, {e.command, input, out.string()}, cpu_seconds)) {
      state.SkipWithError(("flitool " + std::string(e.command) + " failed").c_str());
      break;
    }
    state.PauseTiming();
    bytes = bytes_under(out);
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["pictures/s"] = benchmark::Counter(e.pictures * iterations, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cpu_ms"] = iterations > 0 ? cpu_seconds * 1000 / iterations : 0;
}

// The folder of copies, made once: 50 of a.fli and 50 of 2422.flc.
std::filesystem::path copies_folder() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path folder = bench_dir() / "copies";
    std::filesystem::create_directories(folder);
    for (int n = 0; n < 50; ++n) {
      for (const Export& e : {EXPORTS[0], EXPORTS[2]}) {
        const std::filesystem::path file = e.file;
        std::filesystem::copy_file(
            std::string(FLI_TESTDATA_DIR) + "/" + e.file,
            folder / (file.stem().string() + "_" + std::to_string(n) + file.extension().string()));
      }
    }
    return folder;
  }();
  return dir;
}

void BM_FolderToGif(benchmark::State& state, const std::string& flitool) {
  const std::string jobs = std::to_string(state.range(0));
  const std::filesystem::path in = copies_folder();
  const std::filesystem::path out = bench_dir() / "folder_gifs";
  double cpu_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
    if (!run(flitool, {"gif", "--jobs", jobs, "--to", out.string(), in.string()}, cpu_seconds)) {
      state.SkipWithError("flitool gif --to failed");
      break;
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["files/s"] = benchmark::Counter(100 * iterations, benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = iterations > 0 ? cpu_seconds * 1000 / iterations : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* before = std::getenv("FLITOOL_BEFORE");
  for (const Export& e : EXPORTS) {
    const std::string name = std::string("BM_Export/") + e.command + "/" + e.file;
    if (before && *before) {
      benchmark::RegisterBenchmark((name + "/before").c_str(), BM_Export, std::string(before), e)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((name + "/after").c_str(), BM_Export, std::string(FLITOOL_PATH), e)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Each run takes seconds: one is enough to see the jobs' effect.
  benchmark::RegisterBenchmark("BM_FolderToGif/jobs", BM_FolderToGif, std::string(FLITOOL_PATH))
      ->Arg(1)
      ->Arg(2)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_dir());
  return 0;
}
