// The program's choice of host, handed to the machine.
#include <string>

#include "platform/hosts/hosts.h"
#include "platform/machine/console.h"
#include "platform/terminal/tty.h"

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

// The keys typed at the controlling terminal, as the window shows the
// picture: every byte is a key. Standard input is never read for keys: it may
// be the file played.
void read_terminal_keys() {
  static bool ended = false;
  if (ended) return;
  std::string bytes;
  if (tty::read_input(bytes, 0) == tty::Input::Ended) ended = true;
  for (const char byte : bytes) queue_key(static_cast<std::uint8_t>(byte));
}

}  // namespace

void choose_hosts(HostChoice choice, PollHook on_poll) {
  switch (choice) {
    case HostChoice::MemoryOnly:
      connect_hosts([on_poll = std::move(on_poll)] { return std::make_unique<MemoryHost>(on_poll); }, {});
      return;
    case HostChoice::None:
      connect_hosts({}, {});
      return;
    case HostChoice::SystemHosts:
      connect_hosts(
          []() -> std::unique_ptr<Host> {
            if (auto window = open_window_host(program_title)) return window;
            return open_terminal_host(program_title);
          },
          read_terminal_keys);
      return;
  }
}

void set_program_title(const std::string& title) { program_title = title; }

}  // namespace platform
