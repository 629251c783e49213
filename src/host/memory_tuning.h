#pragma once

namespace quorvi::host {

// Sets the allocator up for a server whose calls build buffers of up to a few megabytes
// (statement parameters, database packets, deflate pieces): they stay in the process between
// calls instead of going back to the kernel, in one arena per usable core, while the text of a
// long answer is given back once sent. Call first thing in main, before any thread starts.
void tune_memory();

}  // namespace quorvi::host
