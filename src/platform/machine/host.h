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
};

// Opens a host, or returns nullptr when none can be opened here; graphics
// mode then fails.
using HostOpener = std::function<std::unique_ptr<Host>()>;

// Until this is called no host opens. With `keys_from_standard_input`, bytes
// waiting on standard input are keys too.
void connect_hosts(HostOpener open_host, bool keys_from_standard_input);

}  // namespace platform
