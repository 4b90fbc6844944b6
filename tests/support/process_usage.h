// What a running process has used so far, read from /proc/<pid>/stat, /proc/<pid>/status
// and /proc/<pid>/fd.
// For the measurements of bench/ and the tests that bound what a process holds. Plain functions;
// any thread may call them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace velkaro::test {

struct ProcessUsage {
  double cpuSeconds = 0.0;   // user and system time of all its threads
  uint64_t residentKiB = 0;  // VmRSS
  uint32_t threads = 0;      // Threads
  uint32_t descriptors = 0;  // open file descriptors (entries of /proc/<pid>/fd)
};

// None when the process is gone or its files cannot be read.
std::optional<ProcessUsage> ReadProcessUsage(pid_t pid);

// Resident memory the instrumentation of this build adds to every thread that a process of the
// same build starts, beyond what the program itself uses; for bounds on a process's memory that
// grow with its threads. ThreadSanitizer (GCC 12's) keeps 768 KiB of state per thread in static
// TLS, a history of 1 MiB at its default history_size and a shadow of the thread's stack: 16
// connections held open add 21-32 MiB to a gateway of the tsan build, 0.25 MiB to one of the ci
// build. Other builds add nothing worth a bound.
//
// kSanitizerAllocator: whether processes of this build allocate through a sanitizer's allocator,
// which keeps what is freed in its quarantine and its threads' caches, out of reach of the C
// library's trim: memory a program gives back shows in its resident size only without one.
#if defined(__SANITIZE_THREAD__)
inline constexpr uint64_t kInstrumentationKiBPerThread = 2048;
inline constexpr bool kSanitizerAllocator = true;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr uint64_t kInstrumentationKiBPerThread = 0;
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr uint64_t kInstrumentationKiBPerThread = 0;
inline constexpr bool kSanitizerAllocator = false;
#endif

}  // namespace velkaro::test
