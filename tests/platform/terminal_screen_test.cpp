// Taking a terminal as the player's host and play's view do: in a child
// process whose terminal is a pseudo-terminal, with this test as the
// terminal at its other end, answering the graphics queries (or not), with
// keys typed before and among the answers, in several writes.
#include "platform/terminal/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::TerminalScreen;
using platform::graphics::GraphicsChoice;
using platform::graphics::GraphicsMode;

struct Taken {
  std::string report;   // what the child found, see take_terminal
  std::string written;  // everything the child wrote to its terminal
};

// In the child: takes the terminal and reports "mode cell_w x cell_h registers
// sync keys" on `report_fd`.
[[noreturn]] void take_terminal(const char* slave_name, int report_fd, const char* term,
                                GraphicsChoice choice) {
  ::setsid();
  const int slave = ::open(slave_name, O_RDWR);
  if (slave < 0) ::_exit(3);
  ::dup2(slave, STDIN_FILENO);
  ::dup2(slave, STDOUT_FILENO);
  ::setenv("TERM", term, 1);
  ::unsetenv("TMUX");
  ::unsetenv("STY");
  std::unique_ptr<TerminalScreen> screen = TerminalScreen::open(choice);
  if (!screen) ::_exit(4);
  std::string report =
      std::to_string(static_cast<int>(screen->graphics_mode())) + " " +
      std::to_string(screen->cell_pixels().width) + "x" + std::to_string(screen->cell_pixels().height) + " " +
      std::to_string(screen->answers().colour_registers) + " " +
      std::to_string(screen->answers().synchronized_updates) + " " + screen->take_early_input();
  screen.reset();
  if (::write(report_fd, report.data(), report.size()) < 0) ::_exit(5);
  ::_exit(0);
}

// Runs take_terminal in a child on a terminal of 80 x 24 cells and 800 x 480
// pixels; once the child has asked (its DA1 query written), writes `answers`
// one piece a write; nothing when `answers` is empty.
Taken take(const std::vector<std::string>& answers, const char* term = "xterm",
           GraphicsChoice choice = GraphicsChoice::Automatic) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave_name = ::ptsname(master);
  const winsize size{24, 80, 800, 480};
  ::ioctl(master, TIOCSWINSZ, &size);
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::close(report[0]);
    take_terminal(slave_name.c_str(), report[1], term, choice);
  }
  ::close(report[1]);
  Taken taken;
  bool answered = false;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    if (::poll(fds, 2, 5000) <= 0) break;
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) taken.written.append(buffer, static_cast<std::size_t>(got));
    }
    if (!answered && taken.written.find("\x1b[c") != std::string::npos) {
      answered = true;
      for (const std::string& piece : answers)
        EXPECT_EQ(::write(master, piece.data(), piece.size()), ssize_t(piece.size()));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t got = ::read(report[0], buffer, sizeof buffer);
      if (got <= 0) break;
      taken.report.append(buffer, static_cast<std::size_t>(got));
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(report[0]);
  ::close(master);
  return taken;
}

std::string mode(GraphicsMode m) { return std::to_string(static_cast<int>(m)); }

TEST(TerminalScreen, SixelTerminalAnswersInPiecesWithKeysBeforeAndAmong) {
  const Taken taken = take({"q", "\x1b[?1;0;25", "6S\x1b[?2026;2$y.", "\x1b[?62;4", ";22c"});
  // Cells from the system's pixel size, 800 x 480 over 80 x 24.
  EXPECT_EQ(taken.report, mode(GraphicsMode::Sixel) + " 10x20 256 1 q.");
}

TEST(TerminalScreen, KittyTerminalWithItsCellSize) {
  const Taken taken = take({"\x1b_Gi=31;OK\x1b\\", "\x1b[6;18;9t", "\x1b[?62;4c"});
  EXPECT_EQ(taken.report, mode(GraphicsMode::Kitty) + " 9x18 0 0 ");
  // Every way out deletes the image before the screen is given back.
  EXPECT_NE(taken.written.find("\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b[?2026l"), std::string::npos);
}

TEST(TerminalScreen, TextTerminalAndOneThatNeverAnswers) {
  EXPECT_EQ(take({" ", "\x1b[?62;22c"}).report, mode(GraphicsMode::Blocks) + " 0x0 0 0  ");
  // Silence: half blocks after the second's wait.
  EXPECT_EQ(take({}).report, mode(GraphicsMode::Blocks) + " 0x0 0 0 ");
}

TEST(TerminalScreen, InsideTmuxNothingIsAskedUnlessForced) {
  const Taken tmux = take({}, "tmux-256color");
  EXPECT_EQ(tmux.report, mode(GraphicsMode::Blocks) + " 0x0 0 0 ");
  EXPECT_EQ(tmux.written.find("\x1b[c"), std::string::npos);
  const Taken forced = take({"\x1b[?62;c"}, "tmux-256color", GraphicsChoice::Sixel);
  EXPECT_EQ(forced.report, mode(GraphicsMode::Sixel) + " 10x20 0 0 ");
}

}  // namespace
