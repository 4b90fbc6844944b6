// The Qt event loop's timers: never before their interval has passed since they were enabled or
// last fired, also when the handler restarts them, and silent while disabled (the cases of every
// loop of the program, event_loop_timer_cases.h).
#include "program/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "tests/program/event_loop_timer_cases.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

class QtEventLoopTest : public ::testing::Test {
 protected:
  // Runs the Qt loop until Quit or, should a timer never come, a bound of its own of 10 s;
  // whether Quit(0) ended it.
  bool RunLoop() {
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec() == 0;
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication application_{argc_, argv_};
  QtEventLoop loop_;
};

TEST_F(QtEventLoopTest, ATimerNeverFiresBeforeItsIntervalSinceItWasEnabledOrLastFired) {
  test::ExpectTimersNeverFireEarly(loop_, [this] { return RunLoop(); });
}

TEST_F(QtEventLoopTest, ADisabledTimerOrOneWithoutIntervalNeverFires) {
  test::ExpectIdleTimersSilent(loop_, [this] { return RunLoop(); });
}

}  // namespace
}  // namespace velkaro
