#include "host/memory_tuning.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace quorvi::host {

void tune_memory() {
    // Freed blocks up to this size are kept for reuse rather than mapped and unmapped each time
    // (32 MiB is the largest glibc takes).
    constexpr int kKeepBlocksUpTo = 32 << 20;
    // Free memory at the top of a heap is given back only beyond this.
    constexpr int kReturnBeyond = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kKeepBlocksUpTo);
    mallopt(M_TRIM_THRESHOLD, kReturnBeyond);
    mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
}

}  // namespace quorvi::host
