// Memory the allocator holds after the program freed it, given back to the system.
//
// The C library keeps what a thread freed for that thread's later allocations, and large blocks
// freed among small live ones stay in the process: after a burst of large answers built on many
// threads at once, the process can hold many times the memory it needs once the burst is over.
// ReturnFreeMemory gives back every page that only free memory spans (glibc's malloc_trim; the
// C runtime's heap on Windows). It takes time in proportion to the heap: for the end of a burst,
// never for a common path. Any thread.
#pragma once

namespace velkaro {

void ReturnFreeMemory();

}  // namespace velkaro
