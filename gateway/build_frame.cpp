#include "gateway/build_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "gateway/frame_trace.h"
#include "gateway/list_agreement.h"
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
    frame_.AppendEach(static_cast<uint32_t>(TableLength(set)), [&](uint32_t i, ValueRecord& record) {
      return set.Differs(i) && Take(set, kind, i, traced, record);
    });
  }

  // Asynchronous: as WriteChanged, except that a channel whose SentTable entry holds the
  // UnsentMarker only has its value recorded as sent; its next change goes out.
  void WriteChangedAfterFirst(ChannelSet& set, ChannelKind kind) {
    const uint32_t traced = Traced(kind);
    frame_.AppendEach(static_cast<uint32_t>(TableLength(set)), [&](uint32_t i, ValueRecord& record) {
      if (!set.Differs(i)) return false;
      if (!set.SentIsUnsentMarker(i)) return Take(set, kind, i, traced, record);
      set.SetSentValue(i, set.LocalTable[i].Value);
      return false;
    });
  }

  // Synchronous: every channel in every frame.
  void WriteAll(ChannelSet& set, ChannelKind kind) {
    const uint32_t traced = Traced(kind);
    frame_.AppendEach(static_cast<uint32_t>(TableLength(set)),
                      [&](uint32_t i, ValueRecord& record) { return Take(set, kind, i, traced, record); });
  }

 private:
  uint32_t Traced(ChannelKind kind) const {
    return TracedPosition(log_, loggedSignal_, kind, TracePoint::Send).value_or(kNotTraced);
  }

  // Whether the channel goes into the frame: its record from its packed number, remembered as
  // sent; a channel without one goes the way of its Variant.
  bool Take(ChannelSet& set, ChannelKind kind, uint32_t i, uint32_t traced, ValueRecord& record) {
    const double number = set.Numbers[i].Local;
    if (std::isnan(number) || i == traced) {
      const std::optional<double> fromVariant = TakeFromVariant(set, i, traced);
      if (!fromVariant) return false;
      record = {*fromVariant, RecordId(kind, i)};
      return true;
    }
    record = {number, RecordId(kind, i)};
    set.RecordSent(i);
    return true;
  }

  // The number of a channel that has no packed one, remembered as sent. An empty value (no good
  // value read yet) and a value that is no number give none: the channel stays out of the frame
  // and keeps its SentTable entry, so that it is offered again in every frame until it holds a
  // number. An empty value never goes out as 0: that would write a value nobody read into the
  // peer's item.
  [[gnu::noinline]] std::optional<double> TakeFromVariant(ChannelSet& set, uint32_t i, uint32_t traced) {
    const Variant& value = set.LocalTable[i].Value;
    if (value.isEmpty()) return std::nullopt;
    double number;
    if (!WireNumber(value, number)) {
      if (set.ReportNotNumber(i))
        lines_.push_back({true, W1251(event_line::kNotANumber) + std::string(set.SourceItem(i)) +
                                   W1251(event_line::kNotANumberTail)});
      return std::nullopt;
    }
    if (i == traced) lines_.push_back({false, FrameTraceMessage("Send to TCP ", set.SourceItem(i), value)});
    set.RecordSent(i);
    return number;
  }

  ValueFrameWriter& frame_;
  std::vector<PendingLine>& lines_;
  const EventLog& log_;
  const int32_t loggedSignal_;
};

}  // namespace

void BuildFrame(GatewayState& state, EventLog& log, const Clock& clock, ByteBuffer& stream) {
  stream.clear();
  std::vector<PendingLine> lines;
  bool completed = false;
  {
    MutexLock lock(state.ExchangeLock);
    if (Has(state.StatusFlags, StatusFlag::TcpReadError) || !Has(state.StatusFlags, StatusFlag::TcpConnected)) return;
    const FrameContent content = AllowedFrameContent(state);
    if (content == FrameContent::Nothing) return;
    const bool values = content == FrameContent::Values;
    ValueFrameWriter frame(stream, values ? MaximumRecords(state) : 3);
    frame.Append({static_cast<double>(state.GroupsReady), 0});
    frame.Append({Uptime(state, clock.SteadyNow()), 0});

    DataRecordWriter writer(frame, lines, log, state.settings.LoggedSignal);
    if (values && SendsLoaded(state)) writer.WriteChanged(state.AsynchronousLoaded, ChannelKind::AsynchronousLoaded);
    if (values && state.SendAsyncSync) {
      writer.WriteChangedAfterFirst(state.Asynchronous, ChannelKind::Asynchronous);
      writer.WriteAll(state.Synchronous, ChannelKind::Synchronous);
    }
    frame.AppendChecksum();
    completed = values && CompleteMasterStep(state);
  }
  for (const PendingLine& line : lines) {
    if (line.isEvent)
      log.LogEvent(line.text);
    else
      log.LogTrace(line.text);
  }
  if (completed) log.LogEvent(W1251(event_line::kAlignmentDone));
}

}  // namespace velkaro
