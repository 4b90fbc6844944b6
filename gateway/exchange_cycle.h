// The exchange cycle: every 100 ms (the exchange timer) the checks of the channel lists that are due
// (ChannelLists::RunDueChecks), the master's first-value step, the re-send window of the loaded
// channels and the synchronous read, then one VALUES request to the peer whose frame is applied,
// followed by the slave's alignment step and the writes of the received values.
//
// Threads: main thread only. The updates that the frame builder can see (SentTables, exchange
// flags) are made under state.ExchangeLock; no lock is held across an OPC or network call.
// Everything given at construction must outlive the cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "gateway/channel_lists.h"
#include "gateway/gateway_state.h"
#include "link/peer_link.h"
#include "gateway/opc_connection.h"
#include "gateway/opc_io.h"
#include "log/event_log.h"

namespace velkaro {

class ExchangeCycle {
 public:
  ExchangeCycle(GatewayState& state, EventLog& log, const Clock& clock, Timer& exchangeTimer, PeerLink& peerLink,
                OpcConnection& connection, OpcIo& io, ChannelLists& lists);

  // One tick of the exchange timer: disables the timer, runs the cycle and enables it again, so the next
  // tick comes 100 ms after the end of this one.
  void ExchangeTick();
  // Requests a frame from the peer, applies it, takes the slave step and writes the received
  // values into the local OPC server.
  void ExchangeValues();
  // Marks the next ResendBatch loaded channels for re-sending.
  void AdvanceResendWindow();

  // Test only: the memory the received-frame buffer holds between exchanges.
  size_t AnswerBufferCapacity() const { return stream_.capacity(); }

 private:
  GatewayState& state_;
  EventLog& log_;
  const Clock& clock_;
  Timer& exchangeTimer_;
  PeerLink& peerLink_;
  OpcConnection& connection_;
  OpcIo& io_;
  ChannelLists& lists_;
  // The received frame; its capacity is kept between ticks, up to what the channel counts need.
  ByteBuffer stream_;
};

}  // namespace velkaro
