#include "gateway/build_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "gateway/frame_trace.h"
#include "link/value_frame.h"
#include "log/event_log.h"

namespace velkaro {

namespace {

// A line found while the exchange lock is held, written to the log once it is released, so
// that the lock never waits on the log file.
struct PendingLine {
  bool isEvent;
  std::string text;  // Windows-1251
};

// Entries at or beyond this count are not touched even should Count and the tables disagree.
std::size_t TableLength(const ChannelSet& set) {
  return std::min({static_cast<std::size_t>(set.Count), set.LocalTable.size(), set.SentTable.size(), set.Numbers.size()});
}

std::size_t MaximumRecords(const GatewayState& state) REQUIRES(state.ExchangeLock) {
  std::size_t records = 3;  // two header records and the checksum record
  if (SendsLoaded(state)) records += TableLength(state.AsynchronousLoaded);
  if (state.SendAsyncSync) records += TableLength(state.Asynchronous) + TableLength(state.Synchronous);
  return records;
}

// The number a value travels as; false for a value that is no number.
bool WireNumber(const Variant& value, double& number) {
  const std::optional<double> converted = value.toDouble();
  number = converted.value_or(0.0);
  return converted.has_value();
}

// A position no channel has: the kind is not traced.
constexpr uint32_t kNotTraced = std::numeric_limits<uint32_t>::max();

// Writes the data records of one frame. Lives only while the exchange lock is held. The passes
// over the channels read the packed FrameNumbers; the Variants only where a number is missing.
class DataRecordWriter {
 public:
  DataRecordWriter(ValueFrameWriter& frame, std::vector<PendingLine>& lines, const EventLog& log,
                   int32_t loggedSignal)
      : frame_(frame), lines_(lines), log_(log), loggedSignal_(loggedSignal) {}

  // AsynchronousLoaded: every channel whose value differs from what was last sent.
  void WriteChanged(ChannelSet& set, ChannelKind kind) {
    const uint32_t traced = Traced(kind);
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) {
      if (set.Differs(i)) Write(set, kind, i, traced);
    }
  }

  // Asynchronous: as WriteChanged, except that a channel whose SentTable entry holds the
  // UnsentMarker only has its value recorded as sent; its next change goes out.
  void WriteChangedAfterFirst(ChannelSet& set, ChannelKind kind) {
    const uint32_t traced = Traced(kind);
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) {
      if (!set.Differs(i)) continue;
      if (set.SentIsUnsentMarker(i))
        set.SetSentValue(i, set.LocalTable[i].Value);
      else
        Write(set, kind, i, traced);
    }
  }

  // Synchronous: every channel in every frame.
  void WriteAll(ChannelSet& set, ChannelKind kind) {
    const uint32_t traced = Traced(kind);
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) Write(set, kind, i, traced);
  }

 private:
  uint32_t Traced(ChannelKind kind) const {
    return TracedPosition(log_, loggedSignal_, kind, TracePoint::Send).value_or(kNotTraced);
  }

  // The channel's record from its packed number; a channel without one goes the way of its
  // Variant.
  void Write(ChannelSet& set, ChannelKind kind, uint32_t i, uint32_t traced) {
    const double number = set.Numbers[i].Local;
    if (std::isnan(number) || i == traced) {
      WriteFromVariant(set, kind, i, traced);
      return;
    }
    frame_.Append({number, RecordId(kind, i)});
    set.RecordSent(i);
  }

  // A value that is no number stays out of the frame and keeps its SentTable entry, so that it
  // is offered again in every frame until it holds a number.
  [[gnu::noinline]] void WriteFromVariant(ChannelSet& set, ChannelKind kind, uint32_t i, uint32_t traced) {
    const Variant& value = set.LocalTable[i].Value;
    double number;
    if (!WireNumber(value, number)) {
      if (set.ReportNotNumber(i))
        lines_.push_back({true, W1251("Значение канала ") + std::string(set.SourceItem(i)) + W1251(" не является числом")});
      return;
    }
    frame_.Append({number, RecordId(kind, i)});
    if (i == traced) lines_.push_back({false, FrameTraceMessage("Send to TCP ", set.SourceItem(i), value)});
    set.RecordSent(i);
  }

  ValueFrameWriter& frame_;
  std::vector<PendingLine>& lines_;
  const EventLog& log_;
  const int32_t loggedSignal_;
};

}  // namespace

void BuildFrame(GatewayState& state, EventLog& log, const Clock& clock, std::vector<uint8_t>& stream) {
  stream.clear();
  std::vector<PendingLine> lines;
  bool completed = false;
  {
    MutexLock lock(state.ExchangeLock);
    if (Has(state.StatusFlags, StatusFlag::TcpReadError) || !Has(state.StatusFlags, StatusFlag::TcpConnected)) return;
    ValueFrameWriter frame(stream, MaximumRecords(state));
    frame.Append({static_cast<double>(state.GroupsReady), 0});
    frame.Append({Uptime(state, clock.SteadyNow()), 0});

    DataRecordWriter writer(frame, lines, log, state.settings.LoggedSignal);
    if (SendsLoaded(state)) writer.WriteChanged(state.AsynchronousLoaded, ChannelKind::AsynchronousLoaded);
    if (state.SendAsyncSync) {
      writer.WriteChangedAfterFirst(state.Asynchronous, ChannelKind::Asynchronous);
      writer.WriteAll(state.Synchronous, ChannelKind::Synchronous);
    }
    frame.AppendChecksum();
    completed = CompleteMasterStep(state);
  }
  for (const PendingLine& line : lines) {
    if (line.isEvent)
      log.LogEvent(line.text);
    else
      log.LogTrace(line.text);
  }
  if (completed) log.LogEvent(W1251("Инициализация закончена (Переданы первые значения каналов)"));
}

}  // namespace velkaro
