// The event log (the gateway's protocol): event lines with repeat suppression and trimming,
// trace lines of the one selected channel, and the trace rule every trace point consults.
//
// The file holds Windows-1251 text with CR LF line ends; messages are passed in Windows-1251
// (use W1251 for the program's own UTF-8 texts). Each line opens the file, appends, flushes and
// closes it. Every call is one unit under the log's own mutex, so LogEvent and LogTrace may be
// called from any thread. A line that cannot be written is lost without report.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/settings.h"
#include "app/variant.h"

namespace velkaro {

class EventLog {
 public:
  // clock must outlive the log. The file is not touched until Open or the first line.
  EventLog(std::string fileName, const Clock& clock);

  // Start-up: creates the file empty when it does not exist. False when it can be neither
  // opened nor created.
  bool Open();

  const std::string& FileName() const { return fileName_; }

  // LogSizeLimit in bytes (default 20480); a negative limit is treated as 0.
  void SetSizeLimit(int64_t bytes);

  // The trace selection: LogSignal, LoggedSignal and LogDetailization.
  void SetTraceSelection(int32_t logSignal, int32_t loggedSignal, int32_t logDetailization);

  // The trace rule: true when a trace point with bit traceBit for the channel at position
  // index of kind kindCode (a TraceKind) is to write a line.
  bool Traces(int32_t kindCode, int64_t index, int32_t traceBit) const;

  // An event line: dropped when message equals the previous event message; otherwise
  // "<date>[ <time>] <message>", or with " ********** " markers when "програм" occurs at the
  // second character or later; then the file is trimmed to the size limit.
  void LogEvent(std::string_view message);

  // A trace line: "<time>.<ms, three digits> <message>". Neither suppressed nor trimmed.
  void LogTrace(std::string_view message);

  // Removes the oldest whole lines until the file is at or below the size limit (empty when
  // the last line alone is larger), in one pass over the file.
  void TrimLog();

 private:
  void TrimLocked();

  const std::string fileName_;
  const Clock& clock_;
  mutable std::mutex mutex_;
  std::string lastEventText_;  // guarded by mutex_
  int64_t sizeLimit_ = 20 * 1024;  // guarded by mutex_
  int32_t logSignal_ = kTraceNone;
  int32_t loggedSignal_ = 0;
  int32_t logDetailization_ = 63;
};

// The value text of trace lines: the value as a number in the general format with at most 15
// significant digits and the locale's decimal separator; a value that is no number shows as
// its text (Windows-1251).
std::string TraceValueText(const Variant& value);

}  // namespace velkaro
