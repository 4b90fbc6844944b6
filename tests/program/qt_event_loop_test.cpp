// The Qt event loop's timers: never before their interval has passed since they were enabled or
// last fired, also when the handler restarts them, and silent while disabled.
#include "program/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

class QtEventLoopTest : public ::testing::Test {
 protected:
  // Runs the Qt loop until Quit or, should a timer never come, a bound of its own.
  void RunLoop() {
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(QCoreApplication::exec(), 0) << "the timers did not finish within 10 s";
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication application_{argc_, argv_};
  QtEventLoop loop_;
};

TEST_F(QtEventLoopTest, ATimerNeverFiresBeforeItsIntervalSinceItWasEnabledOrLastFired) {
  struct Case {
    const char* name;
    std::chrono::milliseconds interval;
    bool restartInHandler;  // as the exchange tick does: disabled while it runs, enabled after
  };
  const Case cases[] = {{"repeating", 20ms, false}, {"restarted by its handler", 20ms, true}, {"short", 3ms, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<steady_clock::duration> gaps;
    steady_clock::time_point from;
    std::unique_ptr<Timer> timer;
    timer = loop_.CreateTimer([&] {
      gaps.push_back(steady_clock::now() - from);
      if (gaps.size() == 25) {
        timer->SetEnabled(false);
        loop_.Quit(0);
        return;
      }
      if (c.restartInHandler) {
        timer->SetEnabled(false);
        std::this_thread::sleep_for(2ms);  // the handler's own work
        timer->SetEnabled(true);
      }
      from = steady_clock::now();
    });
    timer->SetInterval(c.interval);
    from = steady_clock::now();
    timer->SetEnabled(true);
    RunLoop();

    ASSERT_EQ(gaps.size(), 25u);
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_GE(gaps[i], c.interval) << "tick " << i;
  }
}

TEST_F(QtEventLoopTest, ADisabledTimerOrOneWithoutIntervalNeverFires) {
  int ticks = 0;
  auto disabled = loop_.CreateTimer([&] { ++ticks; });
  disabled->SetInterval(5ms);
  auto zeroInterval = loop_.CreateTimer([&] { ++ticks; });
  zeroInterval->SetEnabled(true);
  auto stopper = loop_.CreateTimer([&] { loop_.Quit(0); });
  stopper->SetInterval(50ms);
  stopper->SetEnabled(true);
  RunLoop();
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace velkaro
