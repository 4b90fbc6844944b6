/*
 * Runs the write loop on the thread the constructor starts; the destructor raises stop_ and joins,
 * so the loop ends after at most one write and one period.
 */
#include "bench/pair/source_changer.h"

#include <algorithm>
#include <vector>

#include "base/variant.h"

namespace velkaro::bench {

SourceChanger::SourceChanger(SimBenchClient client, size_t itemCount, std::chrono::milliseconds period)
    : client_(std::move(client)), itemCount_(itemCount), period_(period), thread_([this] { Run(); }) {}

SourceChanger::~SourceChanger() {
  stop_ = true;
  thread_.join();
}

void SourceChanger::Run() {
  using Clock = std::chrono::steady_clock;
  std::vector<Variant> values(itemCount_);
  auto next = Clock::now();
  for (uint64_t change = 1; !stop_; ++change) {
    std::fill(values.begin(), values.end(), Variant::R8(static_cast<double>(change)));
    if (!client_.WriteAll(values)) {
      failed_ = true;
      return;
    }
    lastWritten_.store(change, std::memory_order_release);
    // Deadlines advance from the previous deadline, so wake-up delays do not drift; a deadline
    // already past becomes now rather than a burst of catch-up writes.
    next = std::max(next + period_, Clock::now());
    std::this_thread::sleep_until(next);
  }
}

}  // namespace velkaro::bench
