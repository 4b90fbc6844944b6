/*
 * Each call takes the mutex, stamps its line with the clock's time and hands it to WriteLine,
 * which appends to the file and, if that fails, recreates the file and tries once more. Event
 * lines then trim the file to sizeLimit_; trace lines do not. Traces reads only the atomic
 * selection and never locks.
 */
#include "log/event_log.h"

#include <cstdio>

#include <algorithm>
#include <utility>

#include "base/text_encoding.h"
#include "log/log_file.h"

namespace velkaro {

EventLog::EventLog(std::filesystem::path path, const Clock& clock)
    : path_(std::move(path)), fileName_(Utf8FromPath(path_)), clock_(clock) {}

bool EventLog::Open() {
  MutexLock lock(mutex_);
  return OpenOrCreateLogFile(path_);
}

void EventLog::SetSizeLimit(int64_t bytes) {
  MutexLock lock(mutex_);
  // A negative limit clamps to 0; for example -5 becomes 0.
  sizeLimit_ = std::max<int64_t>(bytes, 0);
}

void EventLog::SetTraceSelection(int32_t logSignal, int32_t loggedSignal, int32_t logDetailization) {
  logSignal_ = logSignal;
  loggedSignal_ = loggedSignal;
  logDetailization_ = logDetailization;
}

bool EventLog::Traces(TracedKind kind, int64_t index, TracePoint point) const {
  // The selection is read once, so the range check and the comparison with kind both use the same
  // value.
  const int32_t logSignal = logSignal_;
  const bool kindTraced = logSignal >= Code(TracedKind::AsynchronousLoaded) && logSignal <= Code(TracedKind::Diagnostic);
  return kindTraced && Code(kind) == logSignal && index == loggedSignal_ && (logDetailization_ & Bit(point)) != 0;
}

void EventLog::LogEvent(std::string_view message) {
  MutexLock lock(mutex_);
  if (message == lastEventText_) return;
  // The message is stored before writing, so a line that fails to write still suppresses its
  // repeat.
  lastEventText_ = message;
  WriteLine(EventLineText(clock_.Now(), message));
  // A file that cannot be cut back stays as it was; the next line tries again.
  static_cast<void>(TrimLogFile(path_, sizeLimit_));
}

void EventLog::LogEventDetail(std::string_view message) {
  MutexLock lock(mutex_);
  WriteLine(EventLineText(clock_.Now(), message));
  static_cast<void>(TrimLogFile(fileName_, sizeLimit_));  // as in LogEvent
}

void EventLog::LogTrace(std::string_view message) {
  MutexLock lock(mutex_);
  WriteLine(TraceLineText(clock_.Now(), message));
}

void EventLog::TrimLog() {
  MutexLock lock(mutex_);
  static_cast<void>(TrimLogFile(path_, sizeLimit_));  // as in LogEvent
}

void EventLog::WriteLine(std::string line) {
  line += "\r\n";
  // A failed append may mean the file was removed, so it is opened or created again and written
  // once more.
  const bool written = AppendToLogFile(path_, line) ||
                       (OpenOrCreateLogFile(path_) && AppendToLogFile(path_, line));
  if (!written && !losingLines_)
    std::fprintf(stderr, "velkaro: невозможно записать в протокол %s: строки теряются, пока запись невозможна\n",
                 fileName_.c_str());
  // The flag changes only after the check, so stderr gets one report per run of losses; any
  // written line clears it.
  losingLines_ = !written;
}

}  // namespace velkaro
