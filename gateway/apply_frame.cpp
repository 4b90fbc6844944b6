#include "gateway/apply_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "gateway/frame_trace.h"
#include "gateway/list_agreement.h"
#include "link/value_frame.h"
#include "log/event_log.h"

namespace velkaro {

namespace {

// The smallest frame that is not an empty answer: two header records and one more.
constexpr std::size_t kMinimumRecords = 3;

void Reject(GatewayState& state, EventLog& log, const std::string& message) {
  log.LogEvent(message);
  SetStatusFlag(state, StatusFlag::TcpReadError, true);
}

// The sender's checksum is the value of the last record with the checksum id (0 when there is
// none); it covers the first n - 2 of the n records.
bool ChecksumMatches(std::span<const uint8_t> stream, std::size_t recordCount) {
  double expected = 0.0;
  for (std::size_t position = recordCount; position-- > 0;) {
    const ValueRecord record = RecordAt(stream, position);
    if (record.id == ChecksumRecordId) {
      expected = std::nearbyint(record.value);
      break;
    }
  }
  const auto covered = stream.first((recordCount - 2) * kValueRecordSize);
  return static_cast<double>(FrameChecksum(covered)) == expected;
}

// Copies the data records (positions 2 to n - 2; the last record is never data) of the admitted
// kinds into the IncomingTables. IncomingTables and Counts are written only by the main thread,
// which runs this, so no lock is needed here.
void TakeDataRecords(GatewayState& state, EventLog& log, std::span<const uint8_t> stream, std::size_t recordCount,
                     FrameAdmission admission) {
  // Per kind: its table, how many of its positions a record may name (none for a kind not
  // taken) and its traced position, settled once so that each record costs a few loads.
  struct Target {
    ChannelSet* set = nullptr;
    IncomingEntry* entries = nullptr;
    uint32_t positions = 0;
    uint32_t traced = 0;
  };
  constexpr uint32_t kNotTraced = std::numeric_limits<uint32_t>::max();
  Target targets[std::size(kChannelKinds)];
  for (ChannelKind kind : kChannelKinds) {
    ChannelSet& set = state.Channels(kind);
    const bool taken = kind != ChannelKind::AsynchronousLoaded || admission.loaded;
    // A peer with longer channel lists names positions this host does not have.
    const auto positions = std::min<std::size_t>(set.Count, set.IncomingTable.size());
    targets[static_cast<std::size_t>(kind)] = {
        &set, set.IncomingTable.data(), taken ? static_cast<uint32_t>(positions) : 0,
        TracedPosition(log, state.settings.LoggedSignal, kind, TracePoint::Received).value_or(kNotTraced)};
  }

  for (std::size_t index = kUptimeRecord + 1; index + 1 < recordCount; ++index) {
    const ValueRecord record = RecordAt(stream, index);
    const std::optional<ChannelRef> channel = ChannelOfRecordId(record.id);
    if (!channel) continue;
    const Target& target = targets[static_cast<std::size_t>(channel->kind)];
    const uint32_t position = channel->position;
    if (position >= target.positions) continue;
    target.entries[position] = IncomingEntry{record.value, 1};
    if (position == target.traced)
      log.LogTrace(FrameTraceMessage("Received from TCP ", target.set->DestinationItem(position),
                                     Variant::R8(record.value)));
  }
}

}  // namespace

bool ApplyFrame(GatewayState& state, EventLog& log, const Clock& clock, std::span<const uint8_t> stream,
                std::optional<ValuesRequest> request) {
  const std::size_t recordCount = RecordCount(stream);
  if (recordCount == 0) {
    SetStatusFlag(state, StatusFlag::TcpReadError, false);
    return false;
  }
  if (recordCount < kMinimumRecords) {
    Reject(state, log,
           W1251(event_line::kFrameTooShort) + std::to_string(recordCount) + W1251(event_line::kFrameTooShortTail));
    return false;
  }
  if (!ChecksumMatches(stream, recordCount)) {
    Reject(state, log, W1251(event_line::kFrameChecksum));
    return false;
  }
  FrameAdmission admission;
  bool listsAgree;
  {
    MutexLock lock(state.ExchangeLock);
    const SteadyTime now = clock.SteadyNow();
    state.OwnUptime = Uptime(state, now);
    state.PeerUptime = RecordAt(stream, kUptimeRecord).value;
    // Judged before the read error clears: a frame that shows the peer's lists in doubt holds
    // this host's values back before its frames may carry any again.
    listsAgree = JudgePeerFrame(state, request.value_or(NoteValuesRequest(state, now)), now, state.PeerUptime);
    if (listsAgree && !state.settings.NoQuery) admission = AdmitFrame(state);
  }
  SetStatusFlag(state, StatusFlag::TcpReadError, false);
  if (!listsAgree || state.settings.NoQuery) return false;
  TakeDataRecords(state, log, stream, recordCount, admission);
  return true;
}

}  // namespace velkaro
