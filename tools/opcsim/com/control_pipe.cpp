/*
 * Drives one end of a control pipe connection with overlapped I/O on a single manual-reset event.
 * Each read or write resets the event and starts the operation; if it pends, Finish waits for it
 * until the deadline. Open retries a busy pipe until the deadline. ReadLine keeps the bytes after
 * a line in buffered_ for the next call and records in closed_ whether a failed read was an
 * orderly end.
 */
#include "tools/opcsim/com/control_pipe.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "base/text_encoding.h"

namespace velkaro::opcsim::com {

namespace {

// A past deadline gives 0, a single check. PipeDeadline::max() gives 0x7FFFFFFF, which stays below
// INFINITE.
DWORD MillisecondsUntil(PipeDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7FFFFFFF));
}

}  // namespace

std::wstring ControlPipeName(std::string_view progIdUtf8) {
  return L"\\\\.\\pipe\\velkaro-opcsim-" + WideFromUtf8(progIdUtf8);
}

// The one event serves every operation on this pipe, which is why only one thread at a time may
// use a ControlPipe.
ControlPipe::ControlPipe(PipeHandle handle) : handle_(handle), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ControlPipe::~ControlPipe() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  if (event_ != nullptr) CloseHandle(event_);
}

std::optional<ControlPipe> ControlPipe::Open(std::string_view progIdUtf8, PipeDeadline deadline) {
  const std::wstring name = ControlPipeName(progIdUtf8);
  for (;;) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return std::optional<ControlPipe>(std::in_place, handle);
    // Every instance busy: the server makes a new one as soon as it has taken the last connection.
    if (GetLastError() != ERROR_PIPE_BUSY || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Each wait lasts between 1 and 100 ms, so the deadline is rechecked often; with 250 ms left
    // it waits 100, 100, then 50.
    WaitNamedPipeW(name.c_str(), std::max<DWORD>(1, std::min<DWORD>(MillisecondsUntil(deadline), 100)));
  }
}

bool ControlPipe::Finish(void* pending, unsigned long& transferred, PipeDeadline deadline) {
  OVERLAPPED& overlapped = *static_cast<OVERLAPPED*>(pending);
  if (WaitForSingleObject(event_, MillisecondsUntil(deadline)) != WAIT_OBJECT_0) {
    // After a cancel, GetOverlappedResult waits for the operation to finish, because the
    // OVERLAPPED lives on the caller's stack and must not be written after return.
    CancelIoEx(handle_, &overlapped);
    GetOverlappedResult(handle_, &overlapped, &transferred, TRUE);
    return false;
  }
  return GetOverlappedResult(handle_, &overlapped, &transferred, FALSE) != FALSE;
}

bool ControlPipe::WriteAll(std::string_view bytes, PipeDeadline deadline) {
  while (!bytes.empty()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    DWORD written = 0;
    const BOOL done = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped);
    if (!done && (GetLastError() != ERROR_IO_PENDING || !Finish(&overlapped, written, deadline))) return false;
    // A write finished at once still goes through GetOverlappedResult, which sets written to the
    // bytes actually taken.
    if (done) GetOverlappedResult(handle_, &overlapped, &written, TRUE);
    // A partial write drops only what was taken, and the loop sends the rest.
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> ControlPipe::ReadLine(PipeDeadline deadline) {
  for (;;) {
    // A line already buffered is returned without touching the pipe; the LF is dropped and an
    // empty line is possible.
    if (const size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    std::array<char, 4096> chunk;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    DWORD received = 0;
    BOOL done = ReadFile(handle_, chunk.data(), static_cast<DWORD>(chunk.size()), &received, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING)
      done = Finish(&overlapped, received, deadline);
    else if (done)
      GetOverlappedResult(handle_, &overlapped, &received, TRUE);
    if (!done || received == 0) {
      const DWORD error = GetLastError();
      // A successful zero-byte read is an orderly end, like a broken or disconnected pipe; a
      // timeout or other error sets closed_ to false, and closed_ is rewritten on every failed
      // read.
      closed_ = error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || (done && received == 0);
      return std::nullopt;
    }
    buffered_.append(chunk.data(), received);
  }
}

}  // namespace velkaro::opcsim::com
