// The timer cases every event loop of the program passes, shared by the tests of the Qt and the
// Win32 loops: a timer never fires before its interval has passed since it was enabled or last
// fired, also when its handler restarts it, and stays silent while disabled or without interval.
// run runs the loop until Quit and returns whether Quit(0) ended it within the test's own bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/event_loop.h"

namespace velkaro::test {

// The interval counts from the moment the loop fires the timer, just before it calls the handler,
// so each tick is measured from the enabling or restart before it, read on the clock just before
// it, or, for a timer running freely, from the start of the handler of the tick before.
inline void ExpectTimersNeverFireEarly(EventLoop& loop, const std::function<bool()>& run) {
  using namespace std::chrono_literals;
  using std::chrono::steady_clock;
  struct Case {
    const char* name;
    std::chrono::milliseconds interval;
    bool restartInHandler;  // as the exchange tick does: disabled while it runs, enabled after
  };
  // "short" lies below the least period of the Win32 system timers, which come early.
  const Case cases[] = {{"repeating", 20ms, false}, {"restarted by its handler", 20ms, true}, {"short", 3ms, false}};
  constexpr size_t kTicks = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<steady_clock::duration> gaps;
    steady_clock::time_point from;
    std::unique_ptr<Timer> timer;
    timer = loop.CreateTimer([&] {
      const auto now = steady_clock::now();
      gaps.push_back(now - from);
      from = now;
      if (gaps.size() == kTicks) {
        timer->SetEnabled(false);
        loop.Quit(0);
        return;
      }
      if (c.restartInHandler) {
        timer->SetEnabled(false);
        std::this_thread::sleep_for(2ms);  // the handler's own work
        from = steady_clock::now();
        timer->SetEnabled(true);
      }
    });
    timer->SetInterval(c.interval);
    from = steady_clock::now();
    timer->SetEnabled(true);
    ASSERT_TRUE(run()) << "the timer ticked " << gaps.size() << " of " << kTicks << " times within the bound";

    ASSERT_EQ(gaps.size(), kTicks);
    for (size_t i = 0; i < kTicks; ++i) EXPECT_GE(gaps[i], c.interval) << "tick " << i;
  }
}

inline void ExpectIdleTimersSilent(EventLoop& loop, const std::function<bool()>& run) {
  using namespace std::chrono_literals;
  int ticks = 0;
  auto disabled = loop.CreateTimer([&] { ++ticks; });
  disabled->SetInterval(5ms);
  auto zeroInterval = loop.CreateTimer([&] { ++ticks; });
  zeroInterval->SetEnabled(true);
  auto switchedOff = loop.CreateTimer([&] { ++ticks; });
  switchedOff->SetInterval(5ms);
  switchedOff->SetEnabled(true);
  switchedOff->SetEnabled(false);
  auto stopper = loop.CreateTimer([&] { loop.Quit(0); });
  stopper->SetInterval(50ms);
  stopper->SetEnabled(true);
  ASSERT_TRUE(run());
  EXPECT_EQ(ticks, 0);
}

}  // namespace velkaro::test
