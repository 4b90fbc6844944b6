#include "program/qt_event_loop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace velkaro {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A timer that never fires before its interval has passed since it was enabled or last fired,
// and fires within a millisecond or two after. Qt's timers may wake a little early (coarse timers
// by up to 5 % of the interval), so the QTimer is a single shot towards the due moment, measured
// on the steady clock, and a wake before it only arms the shot again for the rest. The next due
// moment counts from the firing, so a handler that runs long pushes the next tick back rather
// than bunching ticks up. The QTimer runs only while the timer is enabled with an interval above
// 0, since the gateway's timers never fire at interval 0.
class QtTimer final : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    shot_.setSingleShot(true);
    shot_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&shot_, &QTimer::timeout, [this] { Wake(); });
  }

  void SetInterval(milliseconds interval) override {
    interval_ = interval;
    Apply();
  }
  milliseconds Interval() const override { return interval_; }

  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Apply();
  }
  bool Enabled() const override { return enabled_; }

 private:
  // Enabling or a new interval starts the interval afresh.
  void Apply() {
    if (enabled_ && interval_.count() > 0) {
      due_ = steady_clock::now() + interval_;
      ArmUntilDue();
    } else {
      shot_.stop();
    }
  }

  void ArmUntilDue() {
    const auto left = std::chrono::ceil<milliseconds>(due_ - steady_clock::now());
    shot_.start(static_cast<int>(std::max<milliseconds::rep>(left.count(), 1)));
  }

  void Wake() {
    if (steady_clock::now() < due_) {
      ArmUntilDue();
      return;
    }
    // Armed before the handler runs: a handler that disables or re-enables the timer overrides it.
    due_ = steady_clock::now() + interval_;
    ArmUntilDue();
    onTick_();
  }

  std::function<void()> onTick_;
  QTimer shot_;
  milliseconds interval_{0};
  bool enabled_ = false;
  steady_clock::time_point due_{};
};

class QtWatch final : public Watch {
 public:
  QtWatch(int fd, std::function<void()> onReadable) : notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [callback = std::move(onReadable)] { callback(); });
  }

 private:
  QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<Timer> QtEventLoop::CreateTimer(std::function<void()> onTick) {
  return std::make_unique<QtTimer>(std::move(onTick));
}

void QtEventLoop::ProcessPendingOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

std::unique_ptr<Watch> QtEventLoop::WatchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<QtWatch>(fd, std::move(onReadable));
}

void QtEventLoop::Quit(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace velkaro
