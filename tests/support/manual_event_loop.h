// An EventLoop for tests, stepped by hand.
//
// Nothing happens on its own: timers fire only when the test calls FireTimer or Advance, posted
// work and watched descriptors are handled only when ProcessPendingOnce (or RunPosted) is called,
// and Quit only records the exit code. Time is the loop's own elapsed time, which starts at 0;
// a loop built over a ManualClock moves that clock along with it, so that handlers reading the
// clock see the moment at which their timer fired.
//
// Timer semantics follow the seam: a timer fires every Interval while it is enabled and its
// interval is above 0; the interval counts from the moment it was enabled, its interval set, or
// it last fired. Enabling an enabled timer restarts its count.
//
// Threads: Post may be called from any thread; everything else from the test's thread only.
// Lifetime: the loop must outlive the timers and watches it created.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "tests/support/manual_clock.h"

namespace velkaro::test {

class ManualEventLoop final : public EventLoop {
 public:
  ManualEventLoop() = default;
  // Every Advance also advances clock, step by step through the due timers. clock must outlive
  // the loop.
  explicit ManualEventLoop(ManualClock& clock);
  ~ManualEventLoop() override;

  ManualEventLoop(const ManualEventLoop&) = delete;
  ManualEventLoop& operator=(const ManualEventLoop&) = delete;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  // Runs the work posted before this call, then polls each watched descriptor without waiting
  // and calls the handlers of those with input. Does not move time.
  void ProcessPendingOnce() override;
  void Post(std::function<void()> work) override;
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReadable) override;
  void Quit(int exitCode) override;

  // Fires timer now if it is due to fire at all (enabled with an interval above 0), restarting
  // its count; returns whether it fired. timer must have been created by this loop.
  bool FireTimer(const Timer& timer);

  // Moves time forward by duration, firing every timer that falls due on the way, in time order
  // (timers due at the same moment fire in creation order). Handlers may change timers.
  void Advance(std::chrono::milliseconds duration);

  // The loop's elapsed time since construction.
  std::chrono::milliseconds Elapsed() const { return now_; }
  // The live timers, in creation order.
  std::vector<const Timer*> Timers() const;
  // How many pieces of posted work have not run yet.
  size_t PendingPostCount() const;
  // The exit code of the last Quit, if Quit was called.
  std::optional<int> ExitCode() const { return exitCode_; }

 private:
  class ManualTimer;
  class ManualWatch;

  ManualTimer* Find(const Timer& timer) const;
  ManualTimer* NextDue(std::chrono::milliseconds limit) const;
  void Fire(ManualTimer& timer);
  void Forget(ManualTimer* timer);
  void Forget(ManualWatch* watch);

  ManualClock* clock_ = nullptr;
  std::chrono::milliseconds now_{0};
  std::vector<ManualTimer*> timers_;
  std::vector<ManualWatch*> watches_;
  mutable std::mutex postMutex_;  // guards posted_
  std::deque<std::function<void()>> posted_;
  std::optional<int> exitCode_;
};

}  // namespace velkaro::test
