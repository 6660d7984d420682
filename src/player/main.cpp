#include <new>

#include "base/signals.h"
#include "platform/hosts/hosts.h"
#include "player/fault.h"
#include "player/player.h"

int main(int argc, char** argv) {
  base::install_signal_handlers();
  if (argc == 2) platform::set_program_title(argv[1]);
  platform::choose_hosts(platform::HostChoice::SystemHosts);
  try {
    return fli::fliplayer_main(argc, argv);
  } catch (const fli::ProgramExit& exit) {
    return exit.status;
  } catch (const std::bad_alloc&) {
    // Memory ran out in a host: the screen is given back (the terminal
    // restored) before the message, as for every fault.
    try {
      fli::fault("\n Out of memory");
    } catch (const fli::ProgramExit& exit) {
      return exit.status;
    }
  }
}
