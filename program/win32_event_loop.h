// The event-loop seam served by the Win32 message loop of the program's main thread: a hidden
// window of the class "VELKARO" receives the timer ticks, the work posted from other threads and
// the socket notices; ProcessPendingOnce dispatches the messages that are waiting (COM's calls
// into the single-threaded apartment among them); Run dispatches until Quit.
//
// The window is a top-level window that is never shown, so that the system's end of session and
// a polite close (WM_CLOSE, as taskkill without /F sends it) reach the program: both call onClose.
// Where no desktop allows one (a service, Wine without a display) it is a message-only window,
// which serves everything else; the program is then stopped by ending its process.
//
// Construct it on the main thread; only Post may be called from other threads.
#pragma once

#include <functional>
#include <memory>

#include "base/event_loop.h"

namespace velkaro {

class Win32EventLoop final : public EventLoop {
 public:
  // onClose runs on the main thread when the window is asked to close or the session ends.
  explicit Win32EventLoop(std::function<void()> onClose);
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  void ProcessPendingOnce() override;
  void Post(std::function<void()> work) override;
  // fd is a socket here: the watch rides on the window's socket notices.
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReadable) override;
  void Quit(int exitCode) override;

  // Whether the loop's window exists; without it nothing is dispatched.
  bool Ready() const;
  // Whether the thread has a desktop to show windows on: the loop's window is a top-level
  // window, not the message-only window made where there is none.
  bool HasDesktop() const;

  // Dispatches messages until Quit; returns its exit code.
  int Run();

 private:
  class Window;
  std::unique_ptr<Window> window_;
};

}  // namespace velkaro
