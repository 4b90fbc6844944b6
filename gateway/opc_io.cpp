/*
 * Moves values between the channel tables of GatewayState and the groups of the OPC connection.
 * Read collects the handles of a kind's accepted channels and reads them from the server cache
 * without holding ExchangeLock. It stores the good-quality values only if the list generation
 * taken before the call is unchanged. WriteChanged gathers changed incoming values into a reused
 * batch and hands it to WriteBatchPackets, which writes all packets as one series and marks the
 * channels of failed packets Changed again. WriteDiagnostics writes its list packet by packet and
 * drops the connection at the first failure.
 */
#include "gateway/opc_io.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"

namespace velkaro {

namespace {

using std::chrono::milliseconds;

// How long ReleaseOpc is given when a failed diagnostic write drops the connection.
constexpr milliseconds kReleaseWait{1000};
constexpr const char* kWritePrefix = "Write to 0PC ";

// The per-kind choices of a read: the group to read, the trace point checked, the trace prefix and
// the event line logged on failure.
struct ReadSpec {
  GroupId group;
  TracePoint tracePoint;
  const char* tracePrefix;
  std::string_view failureLine;
};

constexpr ReadSpec kReadFirstValues{GroupId::LoadedRead, TracePoint::ReadFirstValue,
                                    "Read FirstValue 0PC ", event_line::kReadLoadedFailed};
constexpr ReadSpec kReadSynchronous{GroupId::SynchronousRead, TracePoint::Read, "Read 0PC ",
                                    event_line::kReadSynchronousFailed};

struct WriteSpec {
  GroupId group;
  std::string_view failureLine;
};

// Synchronous, and any value not listed in the switch, falls through to the synchronous write
// group and its failure line.
WriteSpec WriteSpecOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::AsynchronousLoaded:
      return {GroupId::LoadedWrite, event_line::kWriteLoadedFailed};
    case ChannelKind::Asynchronous:
      return {GroupId::AsynchronousWrite, event_line::kWriteAsynchronousFailed};
    case ChannelKind::Synchronous:
      break;
  }
  return {GroupId::SynchronousWrite, event_line::kWriteSynchronousFailed};
}

std::string TraceLine(const char* prefix, std::string_view item, const Variant& value) {
  return prefix + std::string(item) + "=" + TraceValueText(value);
}

// What a read's trace line adds for a value of a quality that is not good (Windows-1251).
std::string NotTakenText(uint16_t quality) {
  char hex[8];
  // At least two hex digits, so quality 0 gives 0x00; the widest 16-bit value, 0xFFFF, still fits
  // the eight bytes with its terminator.
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(quality));
  return W1251(" не принято (качество ") + hex + ")";
}

uint16_t SecondOfMinute(LocalTime now) {
  // Flooring to seconds and to minutes leaves the whole seconds past the minute, 0 to 59: at
  // 12:34:56.7 the result is 56.
  const auto sinceMinute = std::chrono::floor<std::chrono::seconds>(now) - std::chrono::floor<std::chrono::minutes>(now);
  return static_cast<uint16_t>(sinceMinute.count());
}

}  // namespace

opc::HRESULT ReadOpcItems(opc::OpcGroup* group, std::span<const uint32_t> serverHandles, std::vector<Variant>& values,
                          std::vector<uint16_t>& qualities) {
  if (!group) return opc::E_FAIL;
  std::vector<opc::ItemState> states;
  std::vector<opc::HRESULT> errors;
  const opc::HRESULT hr = opc::ItemsResult(group->Read(opc::DataSource::Cache, serverHandles, states, errors), errors);
  // The outputs are sized to the handles whatever the server returned, so callers index them by
  // handle position even after a failure.
  values.resize(serverHandles.size());
  qualities.assign(serverHandles.size(), 0);
  // Copies no more states than there are handles, should the server return extra entries.
  const size_t returned = std::min(states.size(), values.size());
  for (size_t i = 0; i < returned; ++i) {
    values[i] = std::move(states[i].value);
    qualities[i] = states[i].quality;
  }
  // Example: with 5 handles and 3 states, entries 3 and 4 stay empty with quality 0, and a call
  // that otherwise succeeded reports E_FAIL.
  if (opc::Succeeded(hr) && returned < serverHandles.size()) return opc::E_FAIL;
  return hr;
}

opc::HRESULT WriteOpcItems(opc::OpcGroup* group, std::span<const uint32_t> serverHandles,
                           std::span<const Variant> values) {
  // Handles and values pair up by position, so a length mismatch is refused before any server
  // call.
  if (!group || values.size() != serverHandles.size()) return opc::E_FAIL;
  std::vector<opc::HRESULT> errors;
  return opc::ItemsResult(group->Write(serverHandles, values, errors), errors);
}

OpcIo::OpcIo(GatewayState& state, EventLog& log, Clock& clock, OpcConnection& connection,
             std::function<void()> disconnectPeer)
    : state_(state), log_(log), clock_(clock), connection_(connection), disconnectPeer_(std::move(disconnectPeer)) {}

void OpcIo::ReadSynchronous() { Read(ChannelKind::Synchronous); }

void OpcIo::ReadFirstValues() { Read(ChannelKind::AsynchronousLoaded); }

void OpcIo::Read(ChannelKind kind) {
  // Every kind but Synchronous takes the first-value rules; only ReadSynchronous and
  // ReadFirstValues call this.
  const ReadSpec& rules = kind == ChannelKind::Synchronous ? kReadSynchronous : kReadFirstValues;
  ChannelSet& set = state_.Channels(kind);
  // Count may exceed the table, so the smaller bound keeps every index inside LocalTable.
  const size_t count = std::min<size_t>(set.Count, set.LocalTable.size());
  // The channels whose items the server took; a refused item is in no group.
  std::vector<uint32_t> channels;
  std::vector<uint32_t> handles;
  channels.reserve(count);
  handles.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (set.LocalTable[i].ReadRefused) continue;
    channels.push_back(i);
    handles.push_back(set.LocalTable[i].ReadHandle);
  }
  if (channels.empty()) return;
  // The generation is read under the lock, but the server call runs without it; comparing it
  // afterwards shows whether the lists were replaced meanwhile.
  uint64_t generation;
  {
    MutexLock lock(state_.ExchangeLock);
    generation = state_.Lists.Generation;
  }
  std::vector<Variant> values;
  std::vector<uint16_t> qualities;
  // A missing group also fails here as E_FAIL, so it logs the failure line and triggers recovery
  // like a failed call.
  if (opc::Failed(ReadOpcItems(connection_.Group(rules.group).Group.get(), handles, values, qualities))) {
    log_.LogEvent(W1251(rules.failureLine));
    connection_.RecoverOpc();
    return;
  }
  // A nested dispatch during the call may have replaced the lists: the values then belong to
  // channels that are no more, and nothing is stored.
  size_t stored = 0;
  {
    MutexLock lock(state_.ExchangeLock);
    if (state_.Lists.Generation == generation) {
      // Channels ascend, so the trim loop below removes every trailing index at or past the
      // table's current size and leaves only valid indices.
      stored = std::min({values.size(), qualities.size(), channels.size()});
      while (stored > 0 && channels[stored - 1] >= set.LocalTable.size()) --stored;
      // Only good-quality values replace a channel's value; the rest stay in values for the trace
      // line below.
      for (size_t k = 0; k < stored; ++k)
        if (opc::IsGoodQuality(qualities[k])) set.SetLocalValue(channels[k], std::move(values[k]));
    }
  }
  // Tracing runs after the lock is released; when the lists were replaced, stored is 0 and nothing
  // is traced.
  const TracedKind traceKind = TracedKindOf(kind);
  for (size_t k = 0; k < stored; ++k) {
    const uint32_t i = channels[k];
    if (!log_.Traces(traceKind, static_cast<int64_t>(i), rules.tracePoint)) continue;
    const std::string_view item = set.SourceItem(i);
    // A taken value is traced from the table, a refused one from the value the server returned.
    if (opc::IsGoodQuality(qualities[k]))
      log_.LogTrace(TraceLine(rules.tracePrefix, item, set.LocalTable[i].Value));
    else
      log_.LogTrace(TraceLine(rules.tracePrefix, item, values[k]) + NotTakenText(qualities[k]));
  }
}

void OpcIo::WriteChanged(ChannelKind kind) {
  // Returning here leaves the Changed flags set, so the values wait for a later call.
  if (!HasStatusFlag(state_, StatusFlag::OpcConnected)) return;
  ChannelSet& set = state_.Channels(kind);
  // Both tables are indexed by the same channel, so the count is bounded by each.
  const size_t count = std::min({static_cast<size_t>(set.Count), set.LocalTable.size(), set.IncomingTable.size()});
  const TracedKind traceKind = TracedKindOf(kind);
  // Taking the spare batch leaves spareBatch_ empty, so a nested call collects into a new batch
  // instead of clearing vectors that are in use here.
  WriteBatch batch = std::exchange(spareBatch_, {});
  auto& [channels, handles, values] = batch;
  // Clearing keeps the capacity left from the previous call.
  channels.clear();
  handles.clear();
  values.clear();
  for (uint32_t i = 0; i < count; ++i) {
    IncomingEntry& incoming = set.IncomingTable[i];
    if (!incoming.Changed) continue;
    // A refused destination item is written nowhere; the value goes.
    if (set.LocalTable[i].WriteRefused) {
      incoming.Changed = 0;
      continue;
    }
    channels.push_back(i);
    handles.push_back(set.LocalTable[i].WriteHandle);
    values.push_back(incoming.Value);
    if (log_.Traces(traceKind, i, TracePoint::Write))
      log_.LogTrace(TraceLine(kWritePrefix, set.DestinationItem(i), Variant::R8(incoming.Value)));
    // Cleared once the value is in the batch; WriteBatchPackets sets it again if its packet fails.
    incoming.Changed = 0;
  }
  if (!channels.empty()) WriteBatchPackets(kind, batch);
  // Given back even when nothing was collected, keeping the capacity; a batch stored by a nested
  // call meanwhile is replaced.
  spareBatch_ = std::move(batch);
}

void OpcIo::WriteBatchPackets(ChannelKind kind, const WriteBatch& batch) {
  const auto& [channels, handles, values] = batch;
  ChannelSet& set = state_.Channels(kind);
  const WriteSpec rules = WriteSpecOf(kind);
  // Example: 23 channels with OPCPacketSize 10 give packets {0,10}, {10,10} and {20,3}.
  const std::vector<Packet> packets = Packets(channels.size());
  std::vector<opc::WritePacket> writes;
  writes.reserve(packets.size());
  for (const Packet& packet : packets)
    writes.push_back({std::span(handles).subspan(packet.first, packet.count), std::span(values).subspan(packet.first, packet.count)});
  // Results start as E_FAIL, so without a group every packet counts as failed and all its channels
  // are marked again.
  std::vector<opc::HRESULT> results(packets.size(), opc::E_FAIL);
  // Held for the whole series: work dispatched during a call may release the connection's groups.
  if (const std::shared_ptr<opc::OpcGroup> group = connection_.Group(rules.group).Group)
    group->WritePackets(writes, results);
  bool failureLogged = false;
  for (size_t p = 0; p < packets.size(); ++p) {
    if (opc::Succeeded(results[p])) continue;
    if (!failureLogged) log_.LogEvent(W1251(rules.failureLine));
    failureLogged = true;
    // The packet's values wait for the next call; a value received meanwhile has set the flag too.
    for (size_t k = packets[p].first; k < packets[p].first + packets[p].count; ++k) {
      // The bound check skips channels outside IncomingTable's current size.
      if (channels[k] < set.IncomingTable.size()) set.IncomingTable[channels[k]].Changed = 1;
    }
  }
}

void OpcIo::WriteDiagnostics() {
  DiagnosticSet& diagnostic = state_.Diagnostic;
  const size_t count = std::min<size_t>(diagnostic.Count, diagnostic.DiagnosticTable.size());
  if (!HasStatusFlag(state_, StatusFlag::OpcConnected) || count < 2) return;
  // Entry 1 is set even when it is refused and therefore not written.
  diagnostic.DiagnosticTable[1].Value = Variant::UI2(SecondOfMinute(clock_.Now()));
  std::vector<uint32_t> handles;
  std::vector<Variant> values;
  for (uint32_t i = 0; i < count; ++i) {
    const ChannelEntry& entry = diagnostic.DiagnosticTable[i];
    if (entry.ReadRefused) continue;  // in no group
    handles.push_back(entry.ReadHandle);
    values.push_back(entry.Value);
    if (log_.Traces(TracedKind::Diagnostic, i, TracePoint::Write)) log_.LogTrace(TraceLine(kWritePrefix, diagnostic.Item(i), values.back()));
  }
  // Packets go out one at a time; the first failure returns, so the later packets are not
  // attempted.
  for (const Packet& packet : Packets(handles.size())) {
    const opc::HRESULT hr = WriteOpcItems(connection_.Group(GroupId::Diagnostic).Group.get(),
                                          std::span(handles).subspan(packet.first, packet.count),
                                          std::span(values).subspan(packet.first, packet.count));
    if (opc::Succeeded(hr)) continue;
    log_.LogEvent(W1251(event_line::kWriteDiagnosticFailed));
    connection_.ReleaseOpc(kReleaseWait);
    SetStatusFlag(state_, StatusFlag::OpcConnected, false);
    // With no callback given, only the OPC side is dropped.
    if (disconnectPeer_) disconnectPeer_();
    return;
  }
}

std::vector<OpcIo::Packet> OpcIo::Packets(size_t n) const {
  // OPCPacketSize 0 is taken as 1, so the loop below always advances.
  const size_t size = std::max<size_t>(state_.settings.OPCPacketSize, 1);
  std::vector<Packet> packets;
  // Ceiling division: n 23 with size 10 reserves 3; n 0 gives no packets.
  packets.reserve((n + size - 1) / size);
  for (size_t first = 0; first < n; first += size) packets.push_back({first, std::min(size, n - first)});
  return packets;
}

}  // namespace velkaro
