#include "program/qt_event_loop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace velkaro {

namespace {

// A QTimer fires continuously at interval 0, while the gateway's timers never fire then; the
// QTimer therefore runs only while the timer is enabled with an interval above 0.
class QtTimer final : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTick) {
    QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
  }

  void SetInterval(std::chrono::milliseconds interval) override {
    interval_ = interval;
    timer_.setInterval(static_cast<int>(interval.count()));
    Apply();
  }
  std::chrono::milliseconds Interval() const override { return interval_; }

  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Apply();
  }
  bool Enabled() const override { return enabled_; }

 private:
  void Apply() {
    if (enabled_ && interval_.count() > 0)
      timer_.start();  // restarts the interval
    else
      timer_.stop();
  }

  QTimer timer_;
  std::chrono::milliseconds interval_{0};
  bool enabled_ = false;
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
