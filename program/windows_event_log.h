// The gateway's event source "VELKARO" in the Windows Event Log (log "Application"): its
// registration, which names the executable's message table (velkaro_events.mc), and the events the
// service writes there. The gateway's own log (velkaro.LOG) stays the full record; the Event Log
// gets the start, the stop and every operator notice, where a service's administrator looks.
//
// The registration needs administrator rights (it is a key below HKEY_LOCAL_MACHINE). Writing
// needs none; an event that cannot be written is lost without a word, since a service has no other
// place to say so. Any thread may write.
#pragma once

#include <filesystem>
#include <string_view>

#include <windows.h>

namespace velkaro {

inline constexpr wchar_t kEventSourceName[] = L"VELKARO";

// Zero on success, else the Windows error code.
long RegisterEventLogSource(const std::filesystem::path& executable);
long UnregisterEventLogSource();

enum class EventKind {
  Start,        // information: the service started the gateway
  Stop,         // information: the orderly stop
  FatalStop,    // error: the gateway ended for a reason the operator must remove
  NoticeWarning,
  NoticeError,
};

class WindowsEventLog {
 public:
  WindowsEventLog();
  ~WindowsEventLog();
  WindowsEventLog(const WindowsEventLog&) = delete;
  WindowsEventLog& operator=(const WindowsEventLog&) = delete;

  // One event of the kind with the UTF-8 text.
  void Report(EventKind kind, std::string_view textUtf8);

 private:
  HANDLE handle_;
};

}  // namespace velkaro
