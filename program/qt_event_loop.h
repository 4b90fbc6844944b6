// The event-loop seam served by the Qt application of the program: QTimer for timers,
// QCoreApplication::processEvents for "process pending messages once", queued invocations for
// work posted from other threads and QSocketNotifier for watched descriptors.
//
// Construct it on the main thread after the QCoreApplication exists; it must not outlive it.
#pragma once

#include "base/event_loop.h"

namespace velkaro {

class QtEventLoop final : public EventLoop {
 public:
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  void ProcessPendingOnce() override;
  void Post(std::function<void()> work) override;
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReadable) override;
  void Quit(int exitCode) override;
};

}  // namespace velkaro
