#include "gateway/data_change_sink.h"

#include <mutex>
#include <string>
#include <vector>

#include "gateway/alignment.h"
#include "opc/data_stream.h"
#include "gateway/opc_connection.h"
#include "log/log_text.h"

namespace velkaro {

DataChangeSink::Update DataChangeSink::Route(uint32_t clientHandle, Variant value) {
  if (clientHandle < kLoadedClientHandleBase) return {ChannelKind::Asynchronous, clientHandle, std::move(value)};
  return {ChannelKind::AsynchronousLoaded, clientHandle - kLoadedClientHandleBase, std::move(value)};
}

DataChangeSink::DataChangeSink(GatewayState& state, EventLog& log, FirstNotification first)
    : state_(state), log_(log), baselinePending_(first == FirstNotification::RecordsLoadedBaseline) {}

void DataChangeSink::OnDataChange(uint32_t format, std::span<const uint8_t> block) {
  if (retired_) return;
  const opc::DataStreamReader stream(format, block);
  if (!stream.ok() || opc::Failed(stream.header().status)) return;

  updates_.clear();
  updates_.reserve(stream.itemCount());
  for (uint32_t i = 0; i < stream.itemCount(); ++i) {
    opc::StreamEntry entry = stream.Item(i);
    if (!opc::IsGoodQuality(entry.quality) || !entry.value.ok()) continue;
    updates_.push_back(Route(entry.clientHandle, std::move(entry.value.value)));
  }
  if (updates_.empty() && !baselinePending_) return;

  {
    MutexLock lock(state_.ExchangeLock);
    for (Update& update : updates_) {
      // A handle from before a list reload may name a channel the table no longer has; a refused
      // item is in no group, and a handle that names one names no item of this subscription.
      ChannelSet& set = state_.Channels(update.kind);
      if (update.channel >= set.LocalTable.size() || set.LocalTable[update.channel].ReadRefused) continue;
      set.SetLocalValue(update.channel, update.value);
      update.stored = true;
    }
    if (baselinePending_) RecordLoadedBaseline(state_);
  }
  baselinePending_ = false;

  for (const Update& update : updates_) {
    if (!update.stored || !log_.Traces(TracedKindOf(update.kind), update.channel, TracePoint::Advise)) continue;
    const ChannelSet& set = state_.Channels(update.kind);
    log_.LogTrace("Advise 0PC " + std::string(set.SourceItem(update.channel)) + "=" + TraceValueText(update.value));
  }
  updates_.clear();  // the capacity stays for the next notification, no text value outlives this one
}

}  // namespace velkaro
