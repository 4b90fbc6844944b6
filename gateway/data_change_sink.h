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
// Threads: OnDataChange runs on the main thread (the event loop delivers notifications there).
// The values are stored under state.ExchangeLock, all items of one notification in one hold, so
// the frame builder never sees a half-written value; the "Advise 0PC " trace lines are written
// after the lock is released. The sink keeps no state of its own; state and log must outlive it.
#pragma once

#include <cstdint>
#include <span>

#include "gateway/gateway_state.h"
#include "opc/opc_server.h"
#include "log/event_log.h"

namespace velkaro::opc {

class DataChangeSink final : public AdviseSink {
 public:
  DataChangeSink(GatewayState& state, EventLog& log);

  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override;

 private:
  GatewayState& state_;
  EventLog& log_;
};

}  // namespace velkaro::opc
