#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/terminal/sequences.h"

namespace platform::tty {
namespace {

// Everything the signal handlers touch is plain data prepared in advance, so
// that they call only async-signal-safe functions.
constexpr std::size_t SEQUENCE_BYTES = 256;
char restore_sequence[SEQUENCE_BYTES];
std::size_t restore_length = 0;
char resume_sequence[SEQUENCE_BYTES];
std::size_t resume_length = 0;

termios saved_termios;
termios raw_termios;
volatile std::sig_atomic_t input_is_raw = 0;
volatile std::sig_atomic_t active = 0;
std::atomic<bool> resumed{false};
std::atomic<bool> resized{false};

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[NSIG];

// The terminal on standard output, opened afresh so that it is non-blocking
// without making the shell's own open terminal so; -1 when not open.
int output_fd = -1;

// The controlling terminal, opened once for reading keys and answers: keys
// come from the person at the terminal, never from standard input, which
// may be a file or a pipe (the animation itself). -1 when there is none.
int input_fd = -1;
bool input_opened = false;

// Set while a synchronized update is open on the terminal, so that a way
// out ends it; one end is sent for each start, and none otherwise.
volatile std::sig_atomic_t update_open = 0;
using sequences::END_UPDATE;

// How long a write waits for a terminal that takes no bytes at all: a
// terminal whose output is stopped, or that is no longer read, must not hold
// the program (nor a signal handler) for ever.
constexpr int OUTPUT_PATIENCE_MS = 2000;

constexpr std::size_t INPUT_BYTES_PER_READ = 4096;

// Async-signal-safe. False when the terminal took nothing for the patience's
// length, or is gone; the rest is given up.
bool write_all(const char* bytes, std::size_t length) {
  const int fd = output_fd >= 0 ? output_fd : STDOUT_FILENO;
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      const int result = ::poll(&ready, 1, OUTPUT_PATIENCE_MS);
      if (result == 0 || (result < 0 && errno != EINTR)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// A description of the terminal on standard output of the program's own, or
// -1. Without one, writes go to standard output and may block.
int open_own_output() {
  char name[256];
  if (!::isatty(STDOUT_FILENO) || ::ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return -1;
  return ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void undo_terminal() {
  // Keys typed but not read are thrown away with the mode, so that none of
  // them reaches the shell after the player. The mode changes at once: to
  // wait until output has drained could be to wait for ever.
  if (input_is_raw) {
    ::tcsetattr(input_fd, TCSANOW, &saved_termios);
    ::tcflush(input_fd, TCIFLUSH);
  }
  if (update_open) write_all(END_UPDATE, sizeof END_UPDATE - 1);
  update_open = 0;
  write_all(restore_sequence, restore_length);
}

void redo_terminal() {
  if (input_is_raw) ::tcsetattr(input_fd, TCSANOW, &raw_termios);
  write_all(resume_sequence, resume_length);
}

void on_fatal_signal(int signal_number) {
  int saved_errno = errno;
  if (active) undo_terminal();
  // The default action ends the process as if we had never caught it.
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  errno = saved_errno;
}

void on_stop_signal(int) {
  int saved_errno = errno;
  if (active) undo_terminal();
  std::signal(SIGTSTP, SIG_DFL);
  // The signal is blocked while its handler runs; unblock it so that the
  // default action stops the process now, not after this handler returns
  // (by which time the handler is back in place and would catch it again).
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  ::raise(SIGTSTP);
  // Execution continues here after SIGCONT.
  struct sigaction again {};
  again.sa_handler = on_stop_signal;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &again, nullptr);
  if (active) {
    redo_terminal();
    resumed = true;
  }
  errno = saved_errno;
}

void on_resize_signal(int) { resized = true; }

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, &previous_actions[signal_number]);
}

void uninstall(int signal_number) { ::sigaction(signal_number, &previous_actions[signal_number], nullptr); }

}  // namespace

namespace {

int open_input() {
  if (!input_opened) {
    input_opened = true;
    input_fd = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  return input_fd;
}

}  // namespace

Input read_input(std::string& out, base::SteadyNanoseconds wait_ns) {
  if (open_input() < 0) return Input::Ended;
  if (wait_ns > 0) {
    const timespec timeout{static_cast<time_t>(wait_ns / base::NANOSECONDS_PER_SECOND),
                           static_cast<long>(wait_ns % base::NANOSECONDS_PER_SECOND)};
    pollfd ready{input_fd, POLLIN, 0};
    const int result = ::ppoll(&ready, 1, &timeout, nullptr);
    if (result == 0 || (result < 0 && errno == EINTR)) return Input::Nothing;
    if (result < 0) return Input::Ended;
  }
  char buffer[INPUT_BYTES_PER_READ];
  bool read_some = false;
  for (;;) {
    const ssize_t length = ::read(input_fd, buffer, sizeof buffer);
    if (length > 0) {
      out.append(buffer, static_cast<std::size_t>(length));
      read_some = true;
      continue;
    }
    if (length < 0 && errno == EINTR) continue;
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The terminal hung up (or failed): what came before it still counts.
    if (read_some) break;
    ::close(input_fd);
    input_fd = -1;
    return Input::Ended;
  }
  return read_some ? Input::Read : Input::Nothing;
}

bool has_input() { return open_input() >= 0; }

void set_update_open(bool open) { update_open = open ? 1 : 0; }

void set_screen_sequences(const std::string& restore, const std::string& resume) {
  restore_length = std::min(restore.size(), SEQUENCE_BYTES);
  std::memcpy(restore_sequence, restore.data(), restore_length);
  resume_length = std::min(resume.size(), SEQUENCE_BYTES);
  std::memcpy(resume_sequence, resume.data(), resume_length);
}

void enter_raw_input() {
  if (active) return;
  if (open_input() >= 0 && ::tcgetattr(input_fd, &saved_termios) == 0) {
    raw_termios = saved_termios;
    raw_termios.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // No output flow control, as in full-screen programs: Ctrl-S would stop
    // the terminal's output and the player with it. It is a key instead.
    raw_termios.c_iflag &= static_cast<tcflag_t>(~IXON);
    raw_termios.c_cc[VMIN] = 1;
    raw_termios.c_cc[VTIME] = 0;
    if (::tcsetattr(input_fd, TCSANOW, &raw_termios) == 0) input_is_raw = 1;
  }
  if (!input_is_raw && restore_length == 0) return;
  output_fd = open_own_output();
  active = 1;
  for (int signal_number : FATAL_SIGNALS) install(signal_number, on_fatal_signal);
  install(SIGTSTP, on_stop_signal);
  install(SIGWINCH, on_resize_signal);
}

void leave_raw_input() {
  // The terminal is restored while the handlers still stand, so that a
  // signal arriving meanwhile finds it restored or restores it itself.
  if (active) {
    undo_terminal();
    active = 0;
    for (int signal_number : FATAL_SIGNALS) uninstall(signal_number);
    uninstall(SIGTSTP);
    uninstall(SIGWINCH);
  }
  if (output_fd >= 0) ::close(output_fd);
  output_fd = -1;
  active = 0;
  input_is_raw = 0;
  update_open = 0;
  restore_length = 0;
  resume_length = 0;
  resumed = false;
  resized = false;
}

void restore_terminal_now() {
  if (active) undo_terminal();
}

bool write_to_terminal(const std::string& bytes) { return write_all(bytes.data(), bytes.size()); }

bool take_resumed() { return resumed.exchange(false); }
bool take_resized() { return resized.exchange(false); }

}  // namespace platform::tty
