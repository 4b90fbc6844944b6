#include "program/console_output.h"

#include <windows.h>

#include <io.h>

#include <string>

#include "base/text_encoding.h"

namespace velkaro {

namespace {

// The console handler is a plain function: what it needs lives here, set once by the main thread
// before the handler is installed.
std::function<void()> requestStop;
HANDLE stopped = nullptr;

bool HasHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      requestStop();
      if (event == CTRL_CLOSE_EVENT) WaitForSingleObject(stopped, 4000);
      return TRUE;
    default:
      return FALSE;  // the end of the session reaches the hidden window as well
  }
}

}  // namespace

bool AttachParentConsole() {
  const bool output = HasHandle(STD_OUTPUT_HANDLE);
  const bool error = HasHandle(STD_ERROR_HANDLE);
  if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  if (!output) std::freopen("CONOUT$", "w", stdout);
  if (!error) std::freopen("CONOUT$", "w", stderr);
  return true;
}

void StopOnConsoleEvents(std::function<void()> stop) {
  requestStop = std::move(stop);
  stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void Stopped() {
  if (stopped != nullptr) SetEvent(stopped);
}

void WriteText(std::FILE* stream, std::string_view utf8) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    const std::wstring text = WideFromUtf8(utf8);
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

}  // namespace velkaro
