// The controlling terminal while graphics mode is on: its input switched to
// unbuffered, no-echo input, and whatever a host wrote to the screen, undone
// on every way out, signals included. Keys and the terminal's answers are
// read here and nowhere else, from the controlling terminal (never from
// standard input, which may be a file or a pipe).
#pragma once

#include <string>

#include "base/clock.h"

namespace platform::tty {

// Switches the controlling terminal to unbuffered, no-echo input and
// installs the handlers that undo it (and write the restore sequence) on
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP. Input is left alone when the
// process has no controlling terminal.
void enter_raw_input();

// Undoes enter_raw_input and writes the restore sequence; safe to call twice.
void leave_raw_input();

// Undoes what enter_raw_input did to the terminal, there and then, as the
// signal handlers do: async-signal-safe, for a way out after which the program
// ends at once.
void restore_terminal_now();

// Bytes written to standard output on every way out (for example to show the
// cursor and leave the alternate screen), and written again on resume from a
// stop to set the screen up again. Set them before enter_raw_input().
void set_screen_sequences(const std::string& restore, const std::string& resume);

// Writes `bytes` to the terminal on standard output. Never waits long for a
// terminal that takes nothing (its output stopped, or no one reading it):
// returns false, the rest given up, when it took no byte for two seconds or
// is gone. Output a host writes goes through here once enter_raw_input ran.
bool write_to_terminal(const std::string& bytes);

// Whether there is a controlling terminal to read keys from.
bool has_input();

enum class Input { Read, Nothing, Ended };
// Appends to `out` what the controlling terminal has sent, waiting up to
// `wait_ns` (0: not at all) for it; a signal ends the wait early. Ended when
// there is no controlling terminal, or it hung up: keys are not asked for
// again.
Input read_input(std::string& out, base::SteadyNanoseconds wait_ns);

// Whether bytes written started a synchronized update that no end has closed
// yet (a write cut short, a signal between): every way out then ends it.
void set_update_open(bool open);

// True once after the process was continued following a stop; a host then
// draws its whole picture again.
bool take_resumed();

// True once after the terminal was resized (SIGWINCH).
bool take_resized();

}  // namespace platform::tty
