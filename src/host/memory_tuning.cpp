#include "host/memory_tuning.h"

#include <malloc.h>

#include <algorithm>

#include "host/machine_sizing.h"

namespace quorvi::host {

void tune_memory() {
    // Blocks below this size (statement parameters, database packets, row buffers) are kept
    // for reuse rather than mapped and unmapped each time; larger ones (deflate pieces, the
    // text of a long answer) go back to the kernel as soon as they are freed, so no arena
    // keeps them. Mapping them afresh costs a long answer no measurable time.
    constexpr int kKeepBlocksUpTo = 1 << 20;
    // Free memory at the top of a heap is given back beyond this.
    constexpr int kReturnBeyond = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, kKeepBlocksUpTo);
    mallopt(M_TRIM_THRESHOLD, kReturnBeyond);
    // One arena per core this process may run on, not per core of the machine: what the
    // arenas keep then follows the share of the machine the server has.
    mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, usable_cores())));
}

}  // namespace quorvi::host
