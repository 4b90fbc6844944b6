// A thread that counts the value changes written into a set of items of one simulator, through a
// data-change subscription of its own: a group with those items and an update rate shorter than
// the time between two writes of one item, so that every notification item is one change.
//
// A subscription costs the simulator one stream per update period instead of one watch event
// per written item, so counting disturbs the measured writes far less than a watch would. The
// group is subscribed before the constructor returns (Counting() tells whether that worked), so
// every change made after construction is counted. The thread ends when the object goes or the
// connection breaks (Broken() then holds); the destructor joins it within a tenth of a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::bench {

class ChangeCounter {
 public:
  ChangeCounter(const std::filesystem::path& simSocket, const std::vector<std::string>& itemIds,
                std::chrono::milliseconds updateRate);
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  bool Counting() const { return counting_; }
  bool Broken() const { return broken_; }
  // Changes counted so far; any thread.
  uint64_t Count() const { return count_.load(std::memory_order_relaxed); }

 private:
  bool counting_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> broken_{false};
  std::atomic<uint64_t> count_{0};
  std::thread thread_;
};

}  // namespace velkaro::bench
