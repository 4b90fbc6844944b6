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

}  // namespace velkaro::test
