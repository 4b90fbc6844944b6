// The event-loop seam between the gateway and the platform's message loop.
//
// The gateway's main thread runs everything but the peer link's server threads. It reaches the
// platform only through this interface: timers, "process pending messages once", posting work
// to the main thread from another thread, watching a descriptor for input, and ending the loop.
// The Qt application implements it in the program; tests use a loop they step by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace velkaro {

// A timer of the main thread. It fires its handler on the main thread every Interval while it is
// enabled and its interval is above 0 (an interval of 0 never fires). The interval counts from
// the moment the timer is enabled or last fired; a timer never fires before that. Only the main
// thread may use a Timer.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(std::chrono::milliseconds interval) = 0;
  virtual std::chrono::milliseconds Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

// Interest in input on a descriptor; watching ends when the object is destroyed.
class Watch {
 public:
  virtual ~Watch() = default;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // A new timer, disabled with interval 0, calling onTick on the main thread.
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) = 0;

  // Handles the messages that are pending now (timer ticks, posted work, input on watched
  // descriptors) and returns; handlers may run nested inside the caller. Main thread only.
  virtual void ProcessPendingOnce() = 0;

  // Queues work for the main thread; it runs when the loop next handles messages.
  // Safe to call from any thread.
  virtual void Post(std::function<void()> work) = 0;

  // Calls onReadable on the main thread whenever fd has input, while the Watch lives.
  virtual std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReadable) = 0;

  // Ends the message loop; the program then exits with exitCode. Main thread only.
  virtual void Quit(int exitCode) = 0;
};

}  // namespace velkaro
