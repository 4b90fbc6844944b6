// A count that only grows (connections cut, refused), looked at once per supervision tick.
// NewRun is true at the first growth of each run, so that one event line per run reports a burst
// without flooding the log. A run goes on as long as the count keeps growing with pauses shorter
// than kQuietEndingARun: a flood that reconnects every 100 ms, whose refusals come in bursts
// some ticks apart, is one run. Main thread; plain value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/clock.h"

namespace velkaro {

class GrowthWatch {
 public:
  static constexpr std::chrono::seconds kQuietEndingARun{5};

  // Whether total, the count at now, starts a run of growth; remembers it.
  bool NewRun(uint64_t total, SteadyTime now) {
    const bool grew = total > seen_;
    seen_ = total;
    if (!grew) return false;
    const bool starts = !lastGrowth_ || now - *lastGrowth_ >= kQuietEndingARun;
    lastGrowth_ = now;
    return starts;
  }

 private:
  uint64_t seen_ = 0;
  std::optional<SteadyTime> lastGrowth_;
};

}  // namespace velkaro
