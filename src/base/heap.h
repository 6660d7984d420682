// The process's heap, for programs that run one long encoding.
#pragma once

namespace base {

// Keeps memory that is freed in the heap for the process to reuse, instead
// of handing it back to the system at each free and asking for it again
// (as fresh, zeroed pages) at the next allocation. An encoder that allocates
// and frees the same large buffers for every frame (libwebp does, and offers
// no allocator of its own to pass) otherwise spends about half its CPU time
// in those calls. It holds for the whole process, for good: the allocator
// cannot be set back to its adaptive thresholds, so it is for a program
// that does one such job and ends (flitool). Does nothing where the C
// library's allocator takes no such settings.
void keep_freed_memory();

}  // namespace base
