/*
 * Keeps non-owning lists of the timers and watches it creates, and each of them removes itself
 * from its list in its destructor; posted work waits in a mutex-guarded queue. Advance steps the
 * loop's own time to each due timer in turn, moving the attached clock by the same step before
 * firing it; FireTimer fires one timer at once. Firing restarts a timer's count before its handler
 * runs, and handlers are called from copies, so a handler may change or destroy its timer or
 * watch.
 */
#include "tests/support/manual_event_loop.h"

#include <algorithm>
#include <utility>

#include "link/socket_api.h"

namespace velkaro::test {

class ManualEventLoop::ManualTimer final : public Timer {
 public:
  ManualTimer(ManualEventLoop& loop, std::function<void()> onTick) : loop_(loop), onTick_(std::move(onTick)) {}
  ~ManualTimer() override { loop_.Forget(this); }

  void SetInterval(std::chrono::milliseconds interval) override {
    // Setting the interval restarts the count: a 100 ms interval set at 40 ms is due at 140 ms.
    interval_ = interval;
    countFrom_ = loop_.now_;
  }
  std::chrono::milliseconds Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    countFrom_ = loop_.now_;
  }
  bool Enabled() const override { return enabled_; }

  // A disabled timer, or one with interval 0, is neither picked by NextDue nor fired by FireTimer.
  bool Armed() const { return enabled_ && interval_.count() > 0; }
  std::chrono::milliseconds DueAt() const { return countFrom_ + interval_; }
  void Restart() { countFrom_ = loop_.now_; }
  const std::function<void()>& Handler() const { return onTick_; }

 private:
  ManualEventLoop& loop_;
  std::function<void()> onTick_;
  std::chrono::milliseconds interval_{0};
  std::chrono::milliseconds countFrom_{0};
  bool enabled_ = false;
};

class ManualEventLoop::ManualWatch final : public Watch {
 public:
  ManualWatch(ManualEventLoop& loop, int fd, std::function<void()> onReadable)
      : loop_(loop), fd_(fd), onReadable_(std::move(onReadable)) {}
  ~ManualWatch() override { loop_.Forget(this); }

  int Fd() const { return fd_; }
  const std::function<void()>& Handler() const { return onReadable_; }

 private:
  ManualEventLoop& loop_;
  int fd_;
  std::function<void()> onReadable_;
};

ManualEventLoop::ManualEventLoop(ManualClock& clock) : clock_(&clock) {}

ManualEventLoop::~ManualEventLoop() = default;

std::unique_ptr<Timer> ManualEventLoop::CreateTimer(std::function<void()> onTick) {
  auto timer = std::make_unique<ManualTimer>(*this, std::move(onTick));
  timers_.push_back(timer.get());
  return timer;
}

void ManualEventLoop::ProcessPendingOnce() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(postMutex_);
    // Work is taken out under the lock and run outside it, so a handler may Post; what it posts
    // waits for the next call.
    work.swap(posted_);
  }
  for (auto& item : work) item();

  std::vector<pollfd> fds;
  for (const ManualWatch* watch : watches_)
    fds.push_back(pollfd{static_cast<socket_api::Handle>(watch->Fd()), POLLIN, 0});
  if (fds.empty() || socket_api::Poll(fds.data(), fds.size(), 0) <= 0) return;
  // The snapshot keeps polled[i] matched to fds[i] even when a handler removes watches from
  // watches_.
  const std::vector<ManualWatch*> polled = watches_;
  for (size_t i = 0; i < fds.size(); ++i) {
    // Hang-up and error also call the handler, so it sees the end of its descriptor.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    // An earlier handler may have ended this watch; only watches still alive are called.
    if (std::find(watches_.begin(), watches_.end(), polled[i]) == watches_.end()) continue;
    // Copied because the handler may destroy the watch that holds it.
    const auto handler = polled[i]->Handler();
    handler();
  }
}

void ManualEventLoop::Post(std::function<void()> work) {
  std::lock_guard lock(postMutex_);
  posted_.push_back(std::move(work));
}

std::unique_ptr<Watch> ManualEventLoop::WatchReadable(int fd, std::function<void()> onReadable) {
  auto watch = std::make_unique<ManualWatch>(*this, fd, std::move(onReadable));
  watches_.push_back(watch.get());
  return watch;
}

void ManualEventLoop::Quit(int exitCode) { exitCode_ = exitCode; }

bool ManualEventLoop::FireTimer(const Timer& timer) {
  ManualTimer* found = Find(timer);
  if (found == nullptr || !found->Armed()) return false;
  Fire(*found);
  return true;
}

void ManualEventLoop::Advance(std::chrono::milliseconds duration) {
  const auto target = now_ + duration;
  // Each round takes the earliest timer due at or before target; its interval is above 0, so each
  // firing moves its due time forward and the loop ends. A 100 ms timer enabled at 0 under
  // Advance(250) fires at 100 and 200, then time rests at 250.
  while (ManualTimer* due = NextDue(target)) {
    const auto step = due->DueAt() - now_;
    now_ = due->DueAt();
    // The clock moves before the handler runs, so the handler reads the moment its timer fired.
    if (clock_ != nullptr) clock_->Advance(step);
    Fire(*due);
  }
  // Moves the clock through what is left after the last firing.
  if (clock_ != nullptr) clock_->Advance(target - now_);
  now_ = target;
}

std::vector<const Timer*> ManualEventLoop::Timers() const { return {timers_.begin(), timers_.end()}; }

size_t ManualEventLoop::PendingPostCount() const {
  std::lock_guard lock(postMutex_);
  return posted_.size();
}

ManualEventLoop::ManualTimer* ManualEventLoop::Find(const Timer& timer) const {
  const auto it = std::find(timers_.begin(), timers_.end(), &timer);
  return it == timers_.end() ? nullptr : *it;
}

ManualEventLoop::ManualTimer* ManualEventLoop::NextDue(std::chrono::milliseconds limit) const {
  ManualTimer* next = nullptr;
  for (ManualTimer* timer : timers_) {
    if (!timer->Armed() || timer->DueAt() > limit) continue;
    // Strict < keeps the earlier entry of timers_, that is creation order, when due times tie.
    if (next == nullptr || timer->DueAt() < next->DueAt()) next = timer;
  }
  return next;
}

void ManualEventLoop::Fire(ManualTimer& timer) {
  timer.Restart();
  // The handler may destroy its own timer, so it runs from a copy.
  const auto handler = timer.Handler();
  handler();
}

// Called from each timer's destructor, so a destroyed timer is never found or fired.
void ManualEventLoop::Forget(ManualTimer* timer) { std::erase(timers_, timer); }

void ManualEventLoop::Forget(ManualWatch* watch) { std::erase(watches_, watch); }

}  // namespace velkaro::test
