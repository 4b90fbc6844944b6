/*
 * Tests ManualEventLoop, an event loop stepped by hand over a ManualClock. Advance moves the clock
 * and fires due timers in time order, and FireTimer runs one armed timer at once. Post queues work
 * from any thread, and ProcessPendingOnce runs that work; Quit records an exit code. Timers fire
 * only while enabled with a non-zero interval, and a destroyed timer drops out of Timers().
 */
#include "tests/support/manual_event_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

TEST(ManualEventLoopTest, AdvanceFiresDueTimersInTimeOrderAndMovesTheClock) {
  ManualClock clock;
  ManualEventLoop loop(clock);
  std::vector<std::pair<char, SteadyTime>> fired;
  auto a = loop.CreateTimer([&] { fired.emplace_back('a', clock.SteadyNow()); });
  auto b = loop.CreateTimer([&] { fired.emplace_back('b', clock.SteadyNow()); });
  a->SetInterval(milliseconds(300));
  b->SetInterval(milliseconds(200));
  a->SetEnabled(true);
  b->SetEnabled(true);
  const SteadyTime start = clock.SteadyNow();

  loop.Advance(milliseconds(650));

  // b is due at 200, 400 and 600 ms, and a at 300 and 600 ms; at 600 both are due and a is
  // expected first. The clock ends at exactly 650 ms even though no timer is due then.
  const std::vector<std::pair<char, SteadyTime>> expected = {
      {'b', start + milliseconds(200)}, {'a', start + milliseconds(300)}, {'b', start + milliseconds(400)},
      {'a', start + milliseconds(600)}, {'b', start + milliseconds(600)}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(clock.SteadyNow(), start + milliseconds(650));
  EXPECT_EQ(loop.Elapsed(), milliseconds(650));
}

TEST(ManualEventLoopTest, DisabledOrZeroIntervalTimersNeverFire) {
  ManualEventLoop loop;
  int ticks = 0;
  auto zero = loop.CreateTimer([&] { ++ticks; });
  auto disabled = loop.CreateTimer([&] { ++ticks; });
  zero->SetEnabled(true);
  disabled->SetInterval(milliseconds(10));

  loop.Advance(milliseconds(1000));

  EXPECT_EQ(ticks, 0);
  // FireTimer returns false and runs nothing for a timer that is not armed, whether its interval
  // is zero or it was never enabled.
  EXPECT_FALSE(loop.FireTimer(*zero));
  EXPECT_FALSE(loop.FireTimer(*disabled));
}

TEST(ManualEventLoopTest, HandlerThatDisablesItsTimerStopsFurtherTicks) {
  ManualEventLoop loop;
  int ticks = 0;
  std::unique_ptr<Timer> timer;
  timer = loop.CreateTimer([&] {
    ++ticks;
    // Disabling the timer from inside its own handler stops every later tick within the same
    // Advance.
    timer->SetEnabled(false);
  });
  timer->SetInterval(milliseconds(100));
  timer->SetEnabled(true);

  loop.Advance(milliseconds(1000));

  EXPECT_EQ(ticks, 1);
}

TEST(ManualEventLoopTest, EnablingRestartsTheCount) {
  ManualEventLoop loop;
  int ticks = 0;
  auto timer = loop.CreateTimer([&] { ++ticks; });
  timer->SetInterval(milliseconds(100));
  timer->SetEnabled(true);
  loop.Advance(milliseconds(60));
  // Enabling again at 60 ms restarts the 100 ms count, so the tick comes at 160 ms rather than
  // 100: none after 120 ms, one after 160 ms.
  timer->SetEnabled(true);
  loop.Advance(milliseconds(60));
  EXPECT_EQ(ticks, 0);
  loop.Advance(milliseconds(40));
  EXPECT_EQ(ticks, 1);
}

TEST(ManualEventLoopTest, FireTimerRunsAnArmedTimerAndDestroyedTimersAreForgotten) {
  ManualEventLoop loop;
  int ticks = 0;
  auto timer = loop.CreateTimer([&] { ++ticks; });
  timer->SetInterval(milliseconds(5000));
  timer->SetEnabled(true);
  // FireTimer runs the handler even though none of the 5000 ms has passed.
  EXPECT_TRUE(loop.FireTimer(*timer));
  EXPECT_EQ(ticks, 1);
  ASSERT_EQ(loop.Timers().size(), 1u);
  // Destroying the unique_ptr removes the timer from the loop's list.
  timer.reset();
  EXPECT_TRUE(loop.Timers().empty());
}

TEST(ManualEventLoopTest, PostedWorkFromAnotherThreadRunsOnProcessPendingOnce) {
  ManualEventLoop loop;
  int runs = 0;
  // A Post from another thread only queues the work; nothing runs until ProcessPendingOnce is
  // called.
  std::thread poster([&] { loop.Post([&] { ++runs; }); });
  poster.join();
  EXPECT_EQ(loop.PendingPostCount(), 1u);
  EXPECT_EQ(runs, 0);
  loop.ProcessPendingOnce();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(loop.PendingPostCount(), 0u);
}

TEST(ManualEventLoopTest, WorkPostedByPostedWorkWaitsForTheNextRound) {
  ManualEventLoop loop;
  int runs = 0;
  // Work posted while posted work runs is not run in the same round; it waits for the next
  // ProcessPendingOnce.
  loop.Post([&] { loop.Post([&] { ++runs; }); });
  loop.ProcessPendingOnce();
  EXPECT_EQ(runs, 0);
  loop.ProcessPendingOnce();
  EXPECT_EQ(runs, 1);
}

TEST(ManualEventLoopTest, QuitRecordsTheExitCode) {
  ManualEventLoop loop;
  // There is no exit code until Quit gives one.
  EXPECT_FALSE(loop.ExitCode().has_value());
  loop.Quit(3);
  EXPECT_EQ(loop.ExitCode(), 3);
}

}  // namespace
}  // namespace velkaro::test
