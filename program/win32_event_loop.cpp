#include "program/win32_event_loop.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"

namespace velkaro {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr UINT kPostedWork = WM_APP + 1;
constexpr UINT kSocketNotice = WM_APP + 2;
// Messages handled by one ProcessPendingOnce at most, so that handlers that keep posting work
// cannot hold the caller for ever.
constexpr int kMessagesPerPass = 1000;

UINT TimerPeriod(milliseconds wait) {
  return static_cast<UINT>(std::clamp<milliseconds::rep>(wait.count(), USER_TIMER_MINIMUM, 0x7FFFFFFF));
}

}  // namespace

class Win32EventLoop::Window {
 public:
  class LoopTimer;
  class SocketWatch;

  explicit Window(std::function<void()> onClose) : onClose_(std::move(onClose)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Window::Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VELKARO";
    RegisterClassExW(&windowClass);  // fails harmlessly when a second loop registers it again
    handle_ = CreateWindowExW(0, L"VELKARO", L"VELKARO", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    topLevel_ = handle_ != nullptr;
    // Without a desktop (a service's session, Wine without a display) only a message-only
    // window can be made: everything but the close requests works through it.
    if (handle_ == nullptr)
      handle_ = CreateWindowExW(0, L"VELKARO", L"VELKARO", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  }
  ~Window() {
    if (handle_ != nullptr) DestroyWindow(handle_);
  }

  HWND Handle() const { return handle_; }
  bool TopLevel() const { return topLevel_; }

  void Post(std::function<void()> work) EXCLUDES(postMutex_) {
    MutexLock lock(postMutex_);
    posted_.push_back(std::move(work));
    if (postSignalled_) return;
    postSignalled_ = true;
    PostMessageW(handle_, kPostedWork, 0, 0);
  }

  UINT_PTR AddTimer(LoopTimer* timer) {
    const UINT_PTR id = nextTimerId_++;
    timers_[id] = timer;
    return id;
  }
  void RemoveTimer(UINT_PTR id) {
    KillTimer(handle_, id);
    timers_.erase(id);
  }
  void AddWatch(SOCKET socket, SocketWatch* watch) { watches_[socket] = watch; }
  void RemoveWatch(SOCKET socket) { watches_.erase(socket); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RunPosted() EXCLUDES(postMutex_);
  void OnTimer(UINT_PTR id);
  void OnSocket(SOCKET socket);

  HWND handle_ = nullptr;
  bool topLevel_ = false;
  std::function<void()> onClose_;
  // Post is called from any thread; everything else of the window is the main thread's.
  Mutex postMutex_;
  std::deque<std::function<void()>> posted_ GUARDED_BY(postMutex_);
  bool postSignalled_ GUARDED_BY(postMutex_) = false;  // a kPostedWork message is on its way
  UINT_PTR nextTimerId_ = 1;
  std::unordered_map<UINT_PTR, LoopTimer*> timers_;
  std::unordered_map<SOCKET, SocketWatch*> watches_;
};

// A timer that never fires before its due moment: a WM_TIMER that comes early (the system's
// timers run on a coarse tick) arms the timer again for the rest of the wait.
class Win32EventLoop::Window::LoopTimer final : public Timer {
 public:
  LoopTimer(Window& window, std::function<void()> onTick)
      : window_(window), onTick_(std::move(onTick)), id_(window.AddTimer(this)) {}
  ~LoopTimer() override { window_.RemoveTimer(id_); }

  void SetInterval(milliseconds interval) override {
    interval_ = interval;
    Restart();
  }
  milliseconds Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Restart();
  }
  bool Enabled() const override { return enabled_; }

  void OnTimerMessage() {
    if (!Armed()) return;
    const auto now = steady_clock::now();
    if (now < due_) {
      SetTimer(window_.Handle(), id_, TimerPeriod(std::chrono::ceil<milliseconds>(due_ - now)), nullptr);
      return;
    }
    // The handler may change or end this timer; it reads nothing of it afterwards. The timer is
    // restarted last, so that its next due moment counts from the handler's call.
    const auto handler = onTick_;
    Restart();
    handler();
  }

 private:
  bool Armed() const { return enabled_ && interval_.count() > 0; }
  void Restart() {
    if (!Armed()) {
      KillTimer(window_.Handle(), id_);
      return;
    }
    SetTimer(window_.Handle(), id_, TimerPeriod(interval_), nullptr);
    due_ = steady_clock::now() + interval_;
  }

  Window& window_;
  std::function<void()> onTick_;
  const UINT_PTR id_;
  milliseconds interval_{0};
  bool enabled_ = false;
  steady_clock::time_point due_;
};

// Interest in a socket's input through the window's socket notices.
class Win32EventLoop::Window::SocketWatch final : public Watch {
 public:
  SocketWatch(Window& window, SOCKET socket, std::function<void()> onReadable)
      : window_(window), socket_(socket), onReadable_(std::move(onReadable)) {
    window_.AddWatch(socket_, this);
    WSAAsyncSelect(socket_, window_.Handle(), kSocketNotice, FD_READ | FD_CLOSE);
  }
  ~SocketWatch() override {
    WSAAsyncSelect(socket_, window_.Handle(), 0, 0);
    window_.RemoveWatch(socket_);
  }
  void OnReadable() const {
    const auto handler = onReadable_;
    handler();
  }

 private:
  Window& window_;
  const SOCKET socket_;
  std::function<void()> onReadable_;
};

LRESULT CALLBACK Win32EventLoop::Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kPostedWork:
      self->RunPosted();
      return 0;
    case WM_TIMER:
      self->OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case kSocketNotice:
      self->OnSocket(static_cast<SOCKET>(wParam));
      return 0;
    case WM_CLOSE:
      self->onClose_();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) self->onClose_();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void Win32EventLoop::Window::RunPosted() {
  std::deque<std::function<void()>> work;
  {
    MutexLock lock(postMutex_);
    work.swap(posted_);
    postSignalled_ = false;
  }
  for (auto& item : work) item();
}

void Win32EventLoop::Window::OnTimer(UINT_PTR id) {
  if (const auto found = timers_.find(id); found != timers_.end()) found->second->OnTimerMessage();
}

void Win32EventLoop::Window::OnSocket(SOCKET socket) {
  if (const auto found = watches_.find(socket); found != watches_.end()) found->second->OnReadable();
}

Win32EventLoop::Win32EventLoop(std::function<void()> onClose)
    : window_(std::make_unique<Window>(std::move(onClose))) {}

Win32EventLoop::~Win32EventLoop() = default;

bool Win32EventLoop::Ready() const { return window_->Handle() != nullptr; }

bool Win32EventLoop::HasDesktop() const { return window_->TopLevel(); }

std::unique_ptr<Timer> Win32EventLoop::CreateTimer(std::function<void()> onTick) {
  return std::make_unique<Window::LoopTimer>(*window_, std::move(onTick));
}

void Win32EventLoop::ProcessPendingOnce() {
  MSG message;
  for (int i = 0; i < kMessagesPerPass && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_QUIT) {
      // The loop's end belongs to Run: put it back for the outer loop to see.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32EventLoop::Post(std::function<void()> work) { window_->Post(std::move(work)); }

std::unique_ptr<Watch> Win32EventLoop::WatchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<Window::SocketWatch>(*window_, static_cast<SOCKET>(fd), std::move(onReadable));
}

void Win32EventLoop::Quit(int exitCode) { PostQuitMessage(exitCode); }

int Win32EventLoop::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace velkaro
