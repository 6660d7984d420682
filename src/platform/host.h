// Hosts show the emulated machine to a person. One is opened when graphics
// mode is set and closed (destroyed) when the saved mode is set back.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // Called at every console poll while graphics mode is on: show display
  // memory through the DAC, wait for the next refresh, queue_key() any keys.
  virtual void poll() = 0;
};

// Each returns nullptr when it cannot be opened here.
std::unique_ptr<Host> open_window_host(const std::string& title);
std::unique_ptr<Host> open_terminal_host(const std::string& title);

// Which hosts setting graphics mode may open. The player runs with
// SystemHosts (a window, else the terminal, else none); tests and tools run
// on the memory-only host, whose console is scripted by `on_poll` (called at
// every poll, it may queue_key()) and which never reads standard input.
enum class HostChoice { SystemHosts, MemoryOnly, None };
using PollHook = std::function<void()>;
void choose_hosts(HostChoice choice, PollHook on_poll = {});

// Shown in the window's title.
void set_program_title(const std::string& title);

}  // namespace platform
