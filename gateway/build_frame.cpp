#include "gateway/build_frame.h"

#include <algorithm>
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
  return std::min({static_cast<std::size_t>(set.Count), set.LocalTable.size(), set.SentTable.size()});
}

std::size_t MaximumRecords(const GatewayState& state) REQUIRES(state.ExchangeLock) {
  std::size_t records = 3;  // two header records and the checksum record
  if (SendsLoaded(state)) records += TableLength(state.AsynchronousLoaded);
  if (state.SendAsyncSync) records += TableLength(state.Asynchronous) + TableLength(state.Synchronous);
  return records;
}

// Change detection is SameValue and conversion toDouble. Doubles (VT_R8) take a direct path with
// the same results: these run once per channel and frame, and the general forms cost several
// times more.
bool Differs(const Variant& local, const Variant& sent) {
  if (local.type() == VT_R8 && sent.type() == VT_R8) return !(local.asReal() == sent.asReal());
  return !SameValue(local, sent);
}

// False for a value that is no number. No std::optional here: building one per record and
// reading it back defeats store forwarding and doubles the cost of the loop.
bool WireNumber(const Variant& value, double& number) {
  if (value.type() == VT_R8) {
    number = value.asReal();
    return true;
  }
  const std::optional<double> converted = value.toDouble();
  number = converted.value_or(0.0);
  return converted.has_value();
}

// Writes the data records of one frame. Lives only while the exchange lock is held.
class DataRecordWriter {
 public:
  DataRecordWriter(std::vector<uint8_t>& stream, std::vector<PendingLine>& lines, const EventLog& log,
                   int32_t loggedSignal)
      : stream_(stream), lines_(lines), log_(log), loggedSignal_(loggedSignal) {}

  // AsynchronousLoaded: every channel whose value differs from what was last sent.
  void WriteChanged(ChannelSet& set, ChannelKind kind) {
    const auto traced = Traced(kind);
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) {
      if (Differs(set.LocalTable[i].Value, set.SentTable[i].Value)) Write(set, kind, i, traced);
    }
  }

  // Asynchronous: as WriteChanged, except that a channel whose SentTable entry holds the
  // UnsentMarker only has its value recorded as sent; its next change goes out.
  void WriteChangedAfterFirst(ChannelSet& set, ChannelKind kind) {
    const auto traced = Traced(kind);
    const Variant marker = UnsentMarker();
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) {
      const Variant& value = set.LocalTable[i].Value;
      SentEntry& sent = set.SentTable[i];
      if (!Differs(value, sent.Value)) continue;
      if (SameValue(sent.Value, marker))
        sent.Value = value;
      else
        Write(set, kind, i, traced);
    }
  }

  // Synchronous: every channel in every frame.
  void WriteAll(ChannelSet& set, ChannelKind kind) {
    const auto traced = Traced(kind);
    for (uint32_t i = 0, n = static_cast<uint32_t>(TableLength(set)); i < n; ++i) Write(set, kind, i, traced);
  }

 private:
  std::optional<uint32_t> Traced(ChannelKind kind) const {
    return TracedPosition(log_, loggedSignal_, kind, TracePoint::Send);
  }

  // A value that is no number stays out of the frame and keeps its SentTable entry, so that it
  // is offered again in every frame until it holds a number.
  void Write(ChannelSet& set, ChannelKind kind, uint32_t i, std::optional<uint32_t> traced) {
    const Variant& value = set.LocalTable[i].Value;
    SentEntry& sent = set.SentTable[i];
    double number;
    if (!WireNumber(value, number)) {
      if (!sent.NotNumberReported) {
        sent.NotNumberReported = true;
        lines_.push_back({true, W1251("Значение канала ") + std::string(set.SourceItem(i)) +
                                    W1251(" не является числом")});
      }
      return;
    }
    AppendRecord(stream_, {number, RecordId(kind, i)});
    if (traced == i) lines_.push_back({false, FrameTraceMessage("Send to TCP ", set.SourceItem(i), value)});
    sent.Value = value;
    sent.NotNumberReported = false;
  }

  std::vector<uint8_t>& stream_;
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
    stream.reserve(kValueRecordSize * MaximumRecords(state));
    AppendRecord(stream, {static_cast<double>(state.GroupsReady), 0});
    AppendRecord(stream, {Uptime(state, clock.SteadyNow()), 0});

    DataRecordWriter writer(stream, lines, log, state.settings.LoggedSignal);
    if (SendsLoaded(state)) writer.WriteChanged(state.AsynchronousLoaded, ChannelKind::AsynchronousLoaded);
    if (state.SendAsyncSync) {
      writer.WriteChangedAfterFirst(state.Asynchronous, ChannelKind::Asynchronous);
      writer.WriteAll(state.Synchronous, ChannelKind::Synchronous);
    }
    // Covers every record so far but the last one, as the peer checks it.
    const auto covered = std::span<const uint8_t>(stream).first(stream.size() - kValueRecordSize);
    AppendRecord(stream, {static_cast<double>(FrameChecksum(covered)), ChecksumRecordId});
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
