/*
 * Registers the program's event source under the Application log's registry key and writes events
 * through it. Registration points EventMessageFile at the executable and allows error, warning and
 * information types. Unregistration deletes the whole key and treats an already missing key as
 * success. WindowsEventLog opens the source once, when it is constructed; if that fails, every
 * Report returns without writing. Each report maps its kind to an event type and message id, and
 * passes the UTF-8 text as the single insertion string after converting it to wide characters.
 */
#include "program/windows_event_log.h"

#include <string>

#include "base/text_encoding.h"
#include "velkaro_events.h"

namespace velkaro {

namespace {

constexpr wchar_t kSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VELKARO";

struct EventOfKind {
  WORD type;
  DWORD id;
};

EventOfKind EventFor(EventKind kind) {
  switch (kind) {
    case EventKind::Start:
      return {EVENTLOG_INFORMATION_TYPE, VELKARO_EVENT_START};
    case EventKind::Stop:
      return {EVENTLOG_INFORMATION_TYPE, VELKARO_EVENT_STOP};
    case EventKind::FatalStop:
      return {EVENTLOG_ERROR_TYPE, VELKARO_EVENT_FATAL_STOP};
    case EventKind::NoticeWarning:
      return {EVENTLOG_WARNING_TYPE, VELKARO_EVENT_NOTICE_WARNING};
    case EventKind::NoticeError:
      break;
  }
  // NoticeError, and any value outside the enum, fall through to this error entry.
  return {EVENTLOG_ERROR_TYPE, VELKARO_EVENT_NOTICE_ERROR};
}

}  // namespace

long RegisterEventLogSource(const std::filesystem::path& executable) {
  HKEY key = nullptr;
  long error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (error != ERROR_SUCCESS) return error;
  const std::wstring messageFile = executable.wstring();
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  error = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                         static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t)));
  if (error == ERROR_SUCCESS)
    error = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
  RegCloseKey(key);
  return error;
}

long UnregisterEventLogSource() {
  const long error = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSourceKey);
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

WindowsEventLog::WindowsEventLog() : handle_(RegisterEventSourceW(nullptr, kEventSourceName)) {}

WindowsEventLog::~WindowsEventLog() {
  if (handle_ != nullptr) DeregisterEventSource(handle_);
}

void WindowsEventLog::Report(EventKind kind, std::string_view textUtf8) {
  if (handle_ == nullptr) return;
  const EventOfKind event = EventFor(kind);
  const std::wstring text = WideFromUtf8(textUtf8);
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(handle_, event.type, 0, event.id, nullptr, 1, 0, strings, nullptr);
}

}  // namespace velkaro
