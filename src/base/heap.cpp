#include "base/heap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Blocks below the mmap threshold come from the heap; 32 MiB is the most
  // glibc takes on 64-bit systems (a frame of 2048 x 2048 ARGB pixels is 16
  // MiB). Free memory at the heap's top is handed back only past the trim
  // threshold: never, in practice, for one export.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace base
