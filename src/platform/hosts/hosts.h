// The hosts that show the machine: a window, the terminal, or memory only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine/host.h"

namespace platform {

// Each returns nullptr when it cannot be opened here.
std::unique_ptr<Host> open_window_host(const std::string& title);
std::unique_ptr<Host> open_terminal_host(const std::string& title);

// Which hosts setting graphics mode may open. The player runs with
// SystemHosts (a window, else the terminal, else none), whose console also
// reads standard input; tests and tools run on the memory-only host, whose
// console is scripted by `on_poll` (called at every poll, it may queue_key())
// and which never reads standard input.
enum class HostChoice { SystemHosts, MemoryOnly, None };
using PollHook = std::function<void()>;
void choose_hosts(HostChoice choice, PollHook on_poll = {});

// Shown in the window's title.
void set_program_title(const std::string& title);

}  // namespace platform
