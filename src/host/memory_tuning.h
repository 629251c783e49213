#pragma once

namespace quorvi::host {

// Sets the allocator up for a server whose calls build buffers of several megabytes (statement
// parameters, database packets, dataset streams): they stay in the process between calls
// instead of going back to the kernel, and the worker threads share one arena per core, so a
// large call does not pay for zeroed pages again on whichever thread runs it. Call first thing
// in main, before any thread starts.
void tune_memory();

}  // namespace quorvi::host
