// Polls a condition until it holds or a time-out passes, for tests that watch real processes,
// whose progress no test clock can drive. The pause between polls only paces the polling: the
// outcome is always the condition's own. Any thread may call.
#pragma once

#include <chrono>
#include <thread>

namespace velkaro::test {

template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
  return true;
}

}  // namespace velkaro::test
