/*
 * Opens no window host: the caller gets null whatever string it passes.
 */
#include "platform/host.h"

namespace platform {

std::unique_ptr<Host> open_window_host(const std::string&) { return nullptr; }

}  // namespace platform
