#pragma once

namespace quorvi::host {

// Sets the allocator up for a server whose calls build many buffers below a megabyte
// (statement parameters, database packets): they stay in the process between calls instead of
// going back to the kernel, in one arena per usable core, while the deflate pieces and text of
// a long answer are given back once done with. Call first thing in main, before any thread starts.
void tune_memory();

}  // namespace quorvi::host
