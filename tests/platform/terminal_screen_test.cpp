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
// sync columns x rows keys" on `report_fd`.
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
      std::to_string(screen->answers().synchronized_updates) + " " + std::to_string(screen->size().columns) +
      "x" + std::to_string(screen->size().rows) + " " + screen->take_early_input();
  screen.reset();
  if (::write(report_fd, report.data(), report.size()) < 0) ::_exit(5);
  ::_exit(0);
}

constexpr winsize CLASSIC{24, 80, 800, 480};

// Runs take_terminal in a child on a terminal of `size` (80 x 24 cells and
// 800 x 480 pixels unless said); once the child has asked (its DA1 query
// written), writes `answers` one piece a write; nothing when `answers` is
// empty.
Taken take(const std::vector<std::string>& answers, const char* term = "xterm",
           GraphicsChoice choice = GraphicsChoice::Automatic, winsize size = CLASSIC) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave_name = ::ptsname(master);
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
  EXPECT_EQ(taken.report, mode(GraphicsMode::Sixel) + " 10x20 256 1 80x24 q.");
}

TEST(TerminalScreen, KittyTerminalWithItsCellSize) {
  const Taken taken = take({"\x1b_Gi=31;OK\x1b\\", "\x1b[6;18;9t", "\x1b[?62;4c"});
  EXPECT_EQ(taken.report, mode(GraphicsMode::Kitty) + " 9x18 0 0 80x24 ");
  // No update was begun, so none is ended.
  EXPECT_EQ(taken.written.find("\x1b[?2026l"), std::string::npos);
}

TEST(TerminalScreen, TextTerminalAndOneThatNeverAnswers) {
  EXPECT_EQ(take({" ", "\x1b[?62;22c"}).report, mode(GraphicsMode::Blocks) + " 0x0 0 0 80x24  ");
  // Silence: half blocks after the second's wait.
  EXPECT_EQ(take({}).report, mode(GraphicsMode::Blocks) + " 0x0 0 0 80x24 ");
}

TEST(TerminalScreen, InsideTmuxNothingIsAskedUnlessForced) {
  const Taken tmux = take({}, "tmux-256color");
  EXPECT_EQ(tmux.report, mode(GraphicsMode::Blocks) + " 0x0 0 0 80x24 ");
  EXPECT_EQ(tmux.written.find("\x1b[c"), std::string::npos);
  const Taken forced = take({"\x1b[?62;c"}, "tmux-256color", GraphicsChoice::Sixel);
  EXPECT_EQ(forced.report, mode(GraphicsMode::Sixel) + " 10x20 0 0 80x24 ");
}

// What a terminal claims of its size is believed within bounds: a cell of 1
// to 512 pixels a side, a text area of at most 4096 columns and rows. Past
// them, the picture is drawn with half blocks (on 80 x 24 cells when the text
// area is what is overstated), whether pixels were found or forced.
struct ClaimCase {
  const char* what;
  std::vector<std::string> answers;
  winsize size;
  GraphicsChoice choice;
  std::string report;
};

TEST(TerminalScreen, ClaimedSizesAtAndPastEachBound) {
  const std::string kitty = "\x1b_Gi=31;OK\x1b\\";
  const std::string sixel = "\x1b[?62;4c";
  const std::string blocks = mode(GraphicsMode::Blocks) + " 0x0 0 0 ";
  const ClaimCase cases[] = {
      {"smallest cell",
       {kitty, "\x1b[6;1;1t", sixel},
       CLASSIC,
       GraphicsChoice::Automatic,
       mode(GraphicsMode::Kitty) + " 1x1 0 0 80x24 "},
      {"largest cell",
       {kitty, "\x1b[6;512;512t", sixel},
       CLASSIC,
       GraphicsChoice::Automatic,
       mode(GraphicsMode::Kitty) + " 512x512 0 0 80x24 "},
      {"a cell a pixel too wide",
       {kitty, "\x1b[6;512;513t", sixel},
       CLASSIC,
       GraphicsChoice::Automatic,
       blocks + "80x24 "},
      {"a cell a pixel too tall",
       {"\x1b[6;513;512t", sixel},
       CLASSIC,
       GraphicsChoice::Automatic,
       blocks + "80x24 "},
      {"a cell of 10000 pixels, sixel",
       {"\x1b[6;10000;10000t", sixel},
       CLASSIC,
       GraphicsChoice::Sixel,
       blocks + "80x24 "},
      {"a cell of 100000 pixels, kitty",
       {kitty, "\x1b[6;100000;100000t", sixel},
       CLASSIC,
       GraphicsChoice::Kitty,
       blocks + "80x24 "},
      {"a text area of 100000 pixels over 80 x 24 cells",
       {kitty, "\x1b[4;100000;100000t", sixel},
       CLASSIC,
       GraphicsChoice::Automatic,
       blocks + "80x24 "},
      {"the system's pixels too many for the cells",
       {sixel},
       winsize{24, 80, 65535, 65535},
       GraphicsChoice::Automatic,
       blocks + "80x24 "},
      {"the most columns and rows",
       {kitty, "\x1b[6;512;512t", sixel},
       winsize{4096, 4096, 0, 0},
       GraphicsChoice::Automatic,
       mode(GraphicsMode::Kitty) + " 512x512 0 0 4096x4096 "},
      {"a column too many",
       {kitty, "\x1b[6;16;8t", sixel},
       winsize{24, 4097, 0, 0},
       GraphicsChoice::Automatic,
       blocks + "80x24 "},
      {"a row too many, forced",
       {kitty, "\x1b[6;16;8t", sixel},
       winsize{4097, 80, 0, 0},
       GraphicsChoice::Kitty,
       blocks + "80x24 "},
      {"the largest a terminal can say",
       {kitty, "\x1b[6;16;8t", sixel},
       winsize{65535, 65535, 65535, 65535},
       GraphicsChoice::Sixel,
       blocks + "80x24 "},
  };
  for (const ClaimCase& c : cases) {
    EXPECT_EQ(take(c.answers, "xterm", c.choice, c.size).report, c.report) << c.what;
  }
}

}  // namespace
