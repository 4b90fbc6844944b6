// DataChangeSink: the gateway's data-change sink on the "ASynchronous" and "ASynchronousLoaded"
// read groups.
//
// Each notification is an OPC DA 1.0 data stream ("OPCSTMFORMATDATA" with 12-byte item headers
// or "OPCSTMFORMATDATATIME" with 20-byte ones). Every item of good quality (wQuality AND 0xC0 =
// 0xC0) is stored, changed or not, as the LocalTable value of the channel its client handle
// names: below 1000000 the Asynchronous channel hClient, from 1000000 on the AsynchronousLoaded
// channel hClient - 1000000. Other formats, a null block and a failed hrStatus change nothing.
//
// The block is outside input: an item count, a value offset or a string length that points
// outside it, and a client handle beyond the current table size, are skipped without touching
// memory outside the block or the tables.
//
// The sink of the slave step's subscription also records its first notification as the loaded
// kind's baseline (RecordLoadedBaseline in gateway/alignment.h), in the same hold of the lock that
// stores its values, even when that notification carries no item of good quality.
//
// A retired sink (Retire) drops every notification: its subscription has been ended, and a
// notification still on its way names its channels by the positions of lists that may have been
// replaced since.
//
// The decoded items of a notification are collected in a buffer the sink keeps from one
// notification to the next.
//
// Threads: OnDataChange runs on the main thread (the event loop delivers notifications there).
// The values are stored under state.ExchangeLock, all items of one notification in one hold, so
// the frame builder never sees a half-written value; the "Advise 0PC " trace lines are written
// after the lock is released. state and log must outlive the sink.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gateway/gateway_state.h"
#include "opc/opc_server.h"
#include "log/event_log.h"

namespace velkaro {

class DataChangeSink final : public opc::AdviseSink {
 public:
  enum class FirstNotification { Ordinary, RecordsLoadedBaseline };

  DataChangeSink(GatewayState& state, EventLog& log, FirstNotification first = FirstNotification::Ordinary);

  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override;
  // From now on every notification is dropped. Main thread.
  void Retire() { retired_ = true; }

 private:
  // One item of good quality of the notification at hand, routed to its channel by its client handle.
  struct Update {
    ChannelKind kind;
    uint32_t channel;
    Variant value;
    bool stored = false;
  };
  static Update Route(uint32_t clientHandle, Variant value);

  GatewayState& state_;
  EventLog& log_;
  bool baselinePending_;  // the first notification has yet to record the loaded baseline
  bool retired_ = false;
  std::vector<Update> updates_;
};

}  // namespace velkaro
