// Links and FIFOs at an output's name in a folder everyone may write into
// (as /tmp), where another user may have put them to take the output.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"

namespace base {

// Who owns an entry of a folder (a link or a FIFO), and who would use it.
struct FolderEntry {
  mode_t folder_mode = 0;
  uid_t folder_owner = 0;
  uid_t entry_owner = 0;
  uid_t user = 0;  // running the program
};

// Whether `user` may follow the link, or write into the FIFO: always, but
// in a sticky folder that everyone may write into, only when it is the
// user's own or the folder owner's. These are the kernel's rules for
// protected_symlinks and protected_fifos, which some systems leave off.
bool may_use_entry(const FolderEntry& entry);

// Refuses `name` when it, or a link it leads through, is a link or FIFO
// that may_use_entry refuses to the user running the program.
Status check_entry_at_output(const std::string& name);

}  // namespace base
