// The list of what a signal undoes, and the handlers, in child processes: each
// child installs them, lists a file and a function, and takes a signal; the
// test sees how it ended and what was undone.
#include "base/signals.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("signals_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  static void touch(const std::string& file) { std::ofstream(file) << "x"; }

  // Starts `child` in a child process, its reports going to a pipe.
  template <typename Child>
  pid_t start_child(Child child) {
    int report[2];
    if (::pipe(report) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      writer = report[1];
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default would dump one
      child();
      std::_Exit(0);
    }
    ::close(report[1]);
    reader_ = report[0];
    return pid;
  }

  // Runs `child` in a child process and returns its wait status. What it
  // reported is left in `reported`.
  template <typename Child>
  int in_child(Child child) {
    const pid_t pid = start_child(child);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reported = read_report();
    return status;
  }

  // Everything the child reported, until it ended.
  std::string read_report() {
    std::string bytes;
    char piece[64];
    for (ssize_t got; (got = ::read(reader_, piece, sizeof piece)) > 0;) bytes.append(piece, piece + got);
    ::close(reader_);
    return bytes;
  }

  static void report(char c) {
    if (::write(writer, &c, 1) != 1) std::_Exit(99);
  }
  static void report_end() { report('e'); }
  static void report_stop() { report('s'); }
  static void report_continue() { report('c'); }

  static inline int writer = -1;
  fs::path folder_;
  int reader_ = -1;
  std::string reported;
};

TEST_F(SignalsTest, EndingSignalsUndoEverythingAndEndByTheSameSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    const std::string file = path("temporary");
    touch(file);
    const int status = in_child([&] {
      base::install_signal_handlers();
      if (!base::remove_on_signal(file).ok() || !base::undo_on_signal({report_end}).ok()) std::_Exit(98);
      ::raise(signal_number);
      std::_Exit(97);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(reported, "e");
  }
}

TEST_F(SignalsTest, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string file = path("kept");
  touch(file);
  const int status = in_child([&] {
    ::signal(SIGHUP, SIG_IGN);
    base::install_signal_handlers();
    if (!base::remove_on_signal(file).ok() || !base::undo_on_signal({report_end}).ok()) std::_Exit(98);
    ::raise(SIGHUP);
    std::_Exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(reported, "");
}

// More entries than one block holds: the list grows, and every file listed
// and not forgotten is removed; a forgotten one stays.
TEST_F(SignalsTest, TheListGrowsAndForgets) {
  std::vector<std::string> files;
  std::vector<int> entries;
  for (int i = 0; i < 100; ++i) {
    files.push_back(path("file" + std::to_string(i)));
    touch(files.back());
    base::Result<int> entry = base::remove_on_signal(files.back());
    ASSERT_TRUE(entry.ok()) << entry.error().message();
    entries.push_back(*entry);
  }
  base::forget_on_signal(entries[40]);
  base::undo_everything_now();
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(fs::exists(files[i]), i == 40) << files[i];
  for (std::size_t i = 0; i < entries.size(); ++i) base::forget_on_signal(entries[i]);
}

TEST_F(SignalsTest, ANameLongerThanAPathIsRefusedWithAReason) {
  const std::string name(PATH_MAX, 'n');
  const base::Result<int> entry = base::remove_on_signal(name);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error().what, "File name too long");
  EXPECT_FALSE(base::undo_on_signal({}).ok());
}

TEST_F(SignalsTest, AStopUndoesAndContinuingRedoes) {
  const pid_t pid = start_child([] {
    // A group of its own, whose parent is in another group of the session:
    // the kernel drops a stop sent into an orphaned group, as the test's own
    // group is when the test runs in the background of a shell that ended.
    ::setpgid(0, 0);
    base::install_signal_handlers();
    if (!base::undo_on_signal({report_end, report_stop, report_continue}).ok()) std::_Exit(98);
    ::raise(SIGTSTP);
  });
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  ::kill(pid, SIGCONT);
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_report(), "sc");
}

// While a request stands, the first SIGINT is asked once; one more before it
// is taken ends the program; none stands, SIGINT ends it at once.
TEST_F(SignalsTest, InterruptAsARequest) {
  const int status = in_child([] {
    base::install_signal_handlers();
    {
      base::InterruptAsRequest request;
      ::raise(SIGINT);
      report(base::take_interrupt() ? 'a' : '-');
      report(base::take_interrupt() ? 'a' : '-');
      ::raise(SIGINT);
      report('1');
    }
    report(base::take_interrupt() ? 'a' : '-');
    base::InterruptAsRequest again;
    ::raise(SIGINT);
    ::raise(SIGINT);
    report('2');
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(reported, "a-1-");
}

}  // namespace
