/*
 * Opens no terminal host: the returned pointer is null whatever the argument.
 */
#include "platform/host.h"

namespace platform {

std::unique_ptr<Host> open_terminal_host(const std::string&) { return nullptr; }

}  // namespace platform
