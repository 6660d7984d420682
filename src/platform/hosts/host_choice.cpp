// The program's choice of host, handed to the machine.
#include <string>

#include "platform/hosts/hosts.h"

namespace platform {
namespace {

std::string program_title = "fliplayer";

// Shows nothing; its console is the poll hook.
class MemoryHost final : public Host {
 public:
  explicit MemoryHost(PollHook on_poll) : on_poll_(std::move(on_poll)) {}
  void poll() override {
    if (on_poll_) on_poll_();
  }

 private:
  PollHook on_poll_;
};

}  // namespace

void choose_hosts(HostChoice choice, PollHook on_poll) {
  switch (choice) {
    case HostChoice::MemoryOnly:
      connect_hosts([on_poll = std::move(on_poll)] { return std::make_unique<MemoryHost>(on_poll); }, false);
      return;
    case HostChoice::None:
      connect_hosts({}, false);
      return;
    case HostChoice::SystemHosts:
      connect_hosts(
          []() -> std::unique_ptr<Host> {
            if (auto window = open_window_host(program_title)) return window;
            return open_terminal_host(program_title);
          },
          true);
      return;
  }
}

void set_program_title(const std::string& title) { program_title = title; }

}  // namespace platform
