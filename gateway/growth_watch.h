// A count that only grows (connections cut, refused), looked at once per supervision tick.
// NewRun is true in the first tick of each run of ticks in which the count grew, so that one event
// line per run reports a burst without flooding the log. Main thread; plain value.
#pragma once

#include <cstdint>

namespace velkaro {

class GrowthWatch {
 public:
  // Whether total, the count now, starts a run of growth; remembers it.
  bool NewRun(uint64_t total) {
    const bool grew = total > seen_;
    const bool starts = grew && !growing_;
    growing_ = grew;
    seen_ = total;
    return starts;
  }

 private:
  uint64_t seen_ = 0;
  bool growing_ = false;
};

}  // namespace velkaro
