// What shows the machine to a person. The machine opens one when graphics
// mode is set and closes (destroys) it when the saved mode is set back; which
// kind it opens is the program's choice, handed to it with connect_hosts.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // Called at every console poll while graphics mode is on: show display
  // memory through the palette, wait for the next refresh, queue_key() any
  // keys.
  virtual void poll() = 0;
  // Whether poll() reads the terminal's keys itself: the machine's own key
  // reader then stays out of its way.
  virtual bool reads_keys() const { return false; }
};

// Opens a host, or returns nullptr when none can be opened here; graphics
// mode then fails.
using HostOpener = std::function<std::unique_ptr<Host>()>;

// Queues the keys waiting at the terminal, if any, without waiting.
using KeyReader = std::function<void()>;

// Until this is called no host opens. `read_keys`, when given, is asked for
// keys at every console poll that finds none, unless the host reads them.
void connect_hosts(HostOpener open_host, KeyReader read_keys);

}  // namespace platform
