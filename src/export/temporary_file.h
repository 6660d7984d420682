// Output files that appear under their names only once complete: each is
// written first under a temporary name beside its final one and renamed.
#pragma once

#include <string>

namespace exporter {

// Makes a new, hidden file beside `path` and named after it, in the same
// folder so that renaming it to `path` cannot cross file systems, with the
// mode any new file gets (mkstemp would give its owner alone). Returns its
// descriptor, open for writing, and leaves its name in `temporary`; returns
// -1 with errno set, and nothing left behind, when it cannot be made. Threads
// may call it at once.
int create_temporary_beside(const std::string& path, std::string& temporary);

}  // namespace exporter
