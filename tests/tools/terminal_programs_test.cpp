// Both programs in a terminal whose other end is this test: a pseudo-terminal
// that answers the start-up queries as a terminal would (or claims sizes no
// terminal has), types keys, and keeps every byte the program wrote, its
// standard error included. A run that hangs is ended at a generous deadline
// and fails; nothing here measures speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr char BEGIN_UPDATE[] = "\x1b[?2026h";
// Each kitty frame, sent outside updates, begins with one of these.
constexpr char KITTY_IMAGE[] = "\x1b_Ga=T";
constexpr char KITTY_EDIT[] = "\x1b_Ga=f";
constexpr std::size_t MARK_BYTES = 8;  // the longest of the three marks
constexpr char END_UPDATE[] = "\x1b[?2026l";
constexpr char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";
constexpr auto DEADLINE = std::chrono::seconds(60);

const std::string KITTY_OK = "\x1b_Gi=31;OK\x1b\\";
const std::string SYNCHRONIZED = "\x1b[?2026;2$y";
const std::string DA1_SIXEL = "\x1b[?62;4c";
const std::string DA1_TEXT = "\x1b[?62;22c";

struct Session {
  std::vector<const char*> arguments;  // the program and its arguments
  std::vector<std::string> answers;    // written once the program asks (DA1)
  winsize size{24, 80, 0, 0};
  // Standard input: the terminal, or a pipe this test writes `piped` into.
  bool pipe_input = false;
  std::string piped;
  // Frames (updates begun, or kitty images and edits) to see before typing q; 0 types
  // nothing and waits for the program to end.
  std::size_t frames_before_quit = 3;
  rlim_t address_space_bytes = 0;  // a limit on the child's memory; 0 for none
};

struct Ended {
  std::string written;       // everything on the terminal: output and errors
  int status = -1;           // exit status, or -1 when not a normal exit
  bool ended_early = false;  // ended before q was typed
  bool timed_out = false;
  std::size_t frames() const { return frames_in(0, written.size()); }
  std::size_t count(const std::string& what) const { return count_in(what, 0, written.size()); }
  // The frames whose mark starts in [first, end).
  std::size_t frames_in(std::size_t first, std::size_t end) const {
    return count_in(BEGIN_UPDATE, first, end) + count_in(KITTY_IMAGE, first, end) +
           count_in(KITTY_EDIT, first, end);
  }
  std::size_t count_in(const std::string& what, std::size_t first, std::size_t end) const {
    const std::size_t stop = std::min(end + what.size() - 1, written.size());
    if (stop <= first) return 0;
    const std::string_view part = std::string_view(written).substr(first, stop - first);
    std::size_t n = 0;
    for (std::size_t at = part.find(what); at != std::string::npos; at = part.find(what, at + 1)) ++n;
    return n;
  }
};

std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Ended run(const Session& session) {
  // A program that stops reading its input must not end this test.
  ::signal(SIGPIPE, SIG_IGN);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave_name = ::ptsname(master);
  ::ioctl(master, TIOCSWINSZ, &session.size);
  int input[2] = {-1, -1};
  if (session.pipe_input) {
    EXPECT_EQ(::pipe(input), 0);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0) ::_exit(120);
    if (session.pipe_input) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[0]);
      ::close(input[1]);
    } else {
      ::dup2(slave, STDIN_FILENO);
    }
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("COLORTERM", "truecolor", 1);
    // The terminal, even where a window system would answer.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    if (session.address_space_bytes) {
      const rlimit limit{session.address_space_bytes, session.address_space_bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> arguments;
    for (const char* argument : session.arguments) arguments.push_back(const_cast<char*>(argument));
    arguments.push_back(nullptr);
    ::execv(arguments[0], arguments.data());
    ::_exit(121);
  }
  std::thread feeder;
  if (session.pipe_input) {
    ::close(input[0]);
    feeder = std::thread([fd = input[1], bytes = session.piped] {
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::close(fd);
    });
  }
  Ended ended;
  bool answered = false;
  bool quit_typed = false;
  std::size_t counted_to = 0;  // marks starting before here are counted
  std::size_t frames_seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
  int status = 0;
  bool exited = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ended.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd terminal{master, POLLIN, 0};
    if (::poll(&terminal, 1, 50) > 0) {
      char buffer[65536];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        ended.written.append(buffer, static_cast<std::size_t>(got));
      } else if (exited) {
        break;  // everything the child wrote has been read
      }
    } else if (exited) {
      break;
    }
    if (!answered && ended.written.find("\x1b[c") != std::string::npos) {
      answered = true;
      for (const std::string& piece : session.answers)
        EXPECT_EQ(::write(master, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    // Frames counted in what is new only (the whole is tens of megabytes by
    // the end); a mark cut by the end of a read is counted with the next.
    const std::size_t safe_end = ended.written.size() > MARK_BYTES ? ended.written.size() - MARK_BYTES : 0;
    if (safe_end > counted_to) {
      frames_seen += ended.frames_in(counted_to, safe_end);
      counted_to = safe_end;
    }
    if (!quit_typed && session.frames_before_quit > 0 && frames_seen >= session.frames_before_quit) {
      quit_typed = true;
      EXPECT_EQ(::write(master, "q", 1), 1);
    }
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      ended.ended_early = !quit_typed;
    }
  }
  if (!exited) ::waitpid(child, &status, 0);
  if (feeder.joinable()) feeder.join();
  ::close(master);
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

// Frames were drawn, every synchronized update begun is ended once, and the
// terminal is given back.
void expect_clean(const Ended& ended, const std::string& what) {
  EXPECT_GT(ended.frames(), 0u) << what;
  EXPECT_EQ(ended.count(BEGIN_UPDATE), ended.count(END_UPDATE)) << what;
  EXPECT_NE(ended.written.rfind(LEAVE_ALTERNATE_SCREEN), std::string::npos) << what;
}

TEST(TerminalPrograms, APipedStandardInputIsNoKeysPlayEndsOnQFromTheTerminal) {
  // The animation's own bytes on standard input are never keys: play goes on
  // until q is typed at the terminal.
  Session session;
  session.arguments = {FLITOOL_PATH, "play", "/dev/stdin"};
  session.answers = {DA1_TEXT};
  session.pipe_input = true;
  session.piped = file_bytes(DEMO_PATH);
  ASSERT_FALSE(session.piped.empty());
  session.frames_before_quit = 20;
  const Ended ended = run(session);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_FALSE(ended.ended_early);
  EXPECT_EQ(ended.status, 0);
  expect_clean(ended, "piped");

  // The player, whose every key ends it, with bytes waiting on standard
  // input from the start.
  Session player;
  player.arguments = {FLIPLAYER_PATH, DEMO_PATH};
  player.answers = {DA1_TEXT};
  player.pipe_input = true;
  player.piped = std::string(65536, 'y');
  player.frames_before_quit = 20;
  const Ended played = run(player);
  EXPECT_FALSE(played.timed_out);
  EXPECT_FALSE(played.ended_early);
  EXPECT_EQ(played.status, 0);
  expect_clean(played, "fliplayer, piped");
}

struct ClaimRun {
  const char* what;
  std::vector<const char*> arguments;
  std::vector<std::string> answers;
  winsize size;
};

// Both programs, each way of drawing, and terminals that claim sizes past
// every bound (which once hung the sixel encoder or ran out of memory): each
// plays, ends on q with status 0, gives the terminal back, and ends every
// synchronized update it began, once.
TEST(TerminalPrograms, EachModeAndEveryClaimPlaysAndEndsCleanly) {
  const std::string huge_cell = "\x1b[6;10000;10000t";
  const std::string giant_cell = "\x1b[6;100000;100000t";
  const ClaimRun runs[] = {
      {"flitool, kitty",
       {FLITOOL_PATH, "play", DEMO_PATH},
       {KITTY_OK, "\x1b[6;16;8t", SYNCHRONIZED, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"flitool, sixel",
       {FLITOOL_PATH, "play", DEMO_PATH},
       {"\x1b[6;16;8t", SYNCHRONIZED, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"flitool, half blocks", {FLITOOL_PATH, "play", DEMO_PATH}, {DA1_TEXT}, {24, 80, 0, 0}},
      {"fliplayer, kitty",
       {FLIPLAYER_PATH, DEMO_PATH},
       {KITTY_OK, "\x1b[6;16;8t", SYNCHRONIZED, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"fliplayer, sixel",
       {FLIPLAYER_PATH, DEMO_PATH},
       {"\x1b[6;16;8t", SYNCHRONIZED, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"flitool, forced sixel, cells of 10000 pixels",
       {FLITOOL_PATH, "play", "--terminal-graphics", "sixel", DEMO_PATH},
       {huge_cell, SYNCHRONIZED, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"fliplayer, sixel, cells of 10000 pixels",
       {FLIPLAYER_PATH, DEMO_PATH},
       {huge_cell, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"flitool, kitty, cells of 100000 pixels",
       {FLITOOL_PATH, "play", DEMO_PATH},
       {KITTY_OK, giant_cell, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"fliplayer, kitty, cells of 100000 pixels",
       {FLIPLAYER_PATH, DEMO_PATH},
       {KITTY_OK, giant_cell, DA1_SIXEL},
       {24, 80, 0, 0}},
      {"flitool, kitty, 65535 x 65535 cells",
       {FLITOOL_PATH, "play", "--terminal-graphics", "kitty", DEMO_PATH},
       {KITTY_OK, "\x1b[6;16;8t", DA1_SIXEL},
       {65535, 65535, 0, 0}},
  };
  for (const ClaimRun& r : runs) {
    Session session;
    session.arguments = r.arguments;
    session.answers = r.answers;
    session.size = r.size;
    const Ended ended = run(session);
    EXPECT_FALSE(ended.timed_out) << r.what;
    EXPECT_FALSE(ended.ended_early) << r.what;
    EXPECT_EQ(ended.status, 0) << r.what;
    expect_clean(ended, r.what);
  }
}

TEST(TerminalPrograms, KittyPiecesAfterTheFirstCarryMAloneAndNoEightBitControlIsSent) {
  Session session;
  session.arguments = {FLITOOL_PATH, "play", DEMO_PATH};
  session.answers = {KITTY_OK, "\x1b[6;32;16t", SYNCHRONIZED, DA1_SIXEL};
  session.size = {50, 160, 0, 0};
  session.frames_before_quit = 30;
  const Ended ended = run(session);
  EXPECT_EQ(ended.status, 0);
  expect_clean(ended, "kitty");
  std::size_t pieces = 0;
  bool more = false;
  for (std::size_t at = ended.written.find("\x1b_G"); at != std::string::npos;
       at = ended.written.find("\x1b_G", at + 1)) {
    const std::size_t keys_end = ended.written.find_first_of(";\x1b", at + 3);
    const std::string keys = ended.written.substr(at + 3, keys_end - at - 3);
    if (more) {
      ++pieces;
      EXPECT_TRUE(keys == "m=1" || keys == "m=0") << keys;
    }
    more = keys.find("m=1") != std::string::npos;
  }
  EXPECT_GT(pieces, 0u) << "no command took more than one piece";
  // kitty's frames go outside updates; the image is deleted before the
  // screen is given back.
  EXPECT_EQ(ended.count(BEGIN_UPDATE), 0u);
  EXPECT_NE(ended.written.find("\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b[0m"), std::string::npos);
  for (const char byte : ended.written) {
    const auto value = static_cast<unsigned char>(byte);
    ASSERT_FALSE(value >= 0x80 && value <= 0x9F) << "an 8-bit control: " << static_cast<int>(value);
  }
}

// Memory running out while the terminal shows the picture: the terminal is
// given back (the alternate screen left) before the message, which is not
// lost, in both programs.
TEST(TerminalPrograms, AnAllocationFailureGivesTheTerminalBackBeforeItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  struct FailureRun {
    const char* what;
    std::vector<const char*> arguments;
    std::string message;
    int status;
  };
  const FailureRun runs[] = {
      {"flitool",
       {FLITOOL_PATH, "play", "--terminal-graphics", "kitty", DEMO_PATH},
       "flitool: out of memory",
       1},
      {"fliplayer", {FLIPLAYER_PATH, DEMO_PATH}, " Out of memory", 255},
  };
  for (const FailureRun& r : runs) {
    Session session;
    session.arguments = r.arguments;
    // The largest picture believed, 8192 pixels a side, in cells of 512:
    // more than the limit lets the encoder take.
    session.answers = {KITTY_OK, "\x1b[6;512;512t", SYNCHRONIZED, DA1_SIXEL};
    session.size = {4096, 4096, 0, 0};
    session.frames_before_quit = 0;
    session.address_space_bytes = rlim_t{160} << 20;
    const Ended ended = run(session);
    EXPECT_FALSE(ended.timed_out) << r.what;
    EXPECT_EQ(ended.status, r.status) << r.what << "\n" << ended.written.substr(0, 2000);
    const std::size_t left = ended.written.rfind(LEAVE_ALTERNATE_SCREEN);
    const std::size_t message = ended.written.rfind(r.message);
    ASSERT_NE(left, std::string::npos) << r.what;
    ASSERT_NE(message, std::string::npos) << r.what;
    EXPECT_LT(left, message) << r.what;
    EXPECT_EQ(ended.count(BEGIN_UPDATE), ended.count(END_UPDATE)) << r.what;
  }
#endif
}

}  // namespace
