// The event log (the gateway's protocol): event lines with repeat suppression and trimming,
// trace lines of the one selected channel, and the trace rule every trace point consults.
//
// The file holds Windows-1251 text with CR LF line ends; messages are passed in Windows-1251
// (use W1251 for the program's own UTF-8 texts). Each line opens the file, appends, flushes and
// closes it; the line texts are those of log/log_text.h and the file operations those of
// log/log_file.h. Every LogEvent, LogTrace and TrimLog call is one unit under the log's own
// mutex (an event line's repeat check, its write and its trimming included), so lines never
// interleave and may come from any thread. A file removed while the program runs is created
// again by the next line. A line that cannot be written all the same (disk full, no room for a
// new file) is lost: logging never stops the gateway. The first line lost after one was written
// (or after Open) is reported with one line on stderr, so a run of losses is reported once and
// the next run again once lines were written between.
// The trace selection is read without the mutex, so Traces never waits for a file operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "log/trace_rule.h"
#include "base/variant.h"
#include "log/log_text.h"

namespace velkaro {

class EventLog {
 public:
  // clock must outlive the log. The file is not touched until Open or the first line.
  EventLog(std::filesystem::path path, const Clock& clock);

  // Start-up: opens the file for reading when it exists, else creates it empty. False when it
  // can be neither opened nor created (or the name is no regular file).
  [[nodiscard]] bool Open();

  const std::filesystem::path& Path() const { return path_; }
  // The path as UTF-8 text, for messages and the log editor.
  const std::string& FileName() const { return fileName_; }

  // LogSizeLimit in bytes (default 20480); a negative limit is treated as 0.
  void SetSizeLimit(int64_t bytes);

  // The trace selection: LogSignal, LoggedSignal and LogDetailization. Any thread; a Traces
  // call running meanwhile may see the old and new selection mixed.
  void SetTraceSelection(int32_t logSignal, int32_t loggedSignal, int32_t logDetailization);

  // The trace rule: true when a trace point point for the channel at position index of
  // kind is to write a line: kind equals LogSignal and
  // names a kind (1 to 4), index equals LoggedSignal and point's bit is set in LogDetailization.
  bool Traces(TracedKind kind, int64_t index, TracePoint point) const;

  // An event line: dropped when message equals the previous event message (no write, no
  // trimming); otherwise "<date>[ <time>] <message>", or with " ********** " markers when
  // "програм" occurs at the second character or later; then the file is trimmed to the size
  // limit. The message counts as the previous one even when its line could not be written.
  void LogEvent(std::string_view message);

  // An event line that explains the one before it (the call and the code behind a failure):
  // written and trimmed like an event line, but never dropped as a repeat, and the previous
  // message stays the one it explains, so that repeats of that one are still dropped.
  void LogEventDetail(std::string_view message);

  // A trace line: "<time>.<ms, three digits> <message>". Neither suppressed nor trimmed, and
  // it does not end the suppression of a repeated event message.
  void LogTrace(std::string_view message);

  // Removes the oldest whole lines until the file is at or below the size limit (empty when
  // the last line alone is larger), in one pass over the file. A file that cannot be read or
  // replaced stays as it is, to be tried again after the next event line.
  void TrimLog();

 private:
  void WriteLine(std::string line) REQUIRES(mutex_);

  const std::filesystem::path path_;
  const std::string fileName_;
  const Clock& clock_;
  // Held for every file operation, so that lines never interleave.
  Mutex mutex_;
  std::string lastEventText_ GUARDED_BY(mutex_);
  bool losingLines_ GUARDED_BY(mutex_) = false;  // the last line could not be written
  int64_t sizeLimit_ GUARDED_BY(mutex_) = 20 * 1024;
  // The trace selection: atomics, read by Traces without the mutex.
  std::atomic<int32_t> logSignal_ = Code(TracedKind::None);
  std::atomic<int32_t> loggedSignal_ = 0;
  std::atomic<int32_t> logDetailization_ = 63;
};

}  // namespace velkaro
