// A thread that writes a new value into every item of its client's group once per period: change
// g writes the number g into all items in one call, so every item differs from what the previous
// notification carried, and a later change of an item always carries a larger number. A write
// that takes longer than the period is followed by the next at once. The thread ends when the
// object goes or a write fails (Failed() then holds).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "bench/pair/sim_bench_client.h"

namespace velkaro::bench {

class SourceChanger {
 public:
  SourceChanger(SimBenchClient client, size_t itemCount, std::chrono::milliseconds period);
  ~SourceChanger();
  SourceChanger(const SourceChanger&) = delete;
  SourceChanger& operator=(const SourceChanger&) = delete;

  bool Failed() const { return failed_; }
  // The number of the last change whose write the simulator has confirmed; 0 before the first.
  // Any thread.
  uint64_t LastWritten() const { return lastWritten_.load(std::memory_order_acquire); }

 private:
  void Run();

  SimBenchClient client_;
  const size_t itemCount_;
  const std::chrono::milliseconds period_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> lastWritten_{0};
  std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace velkaro::bench
