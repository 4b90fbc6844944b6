// Checking and taking the value frame received from the peer.
#pragma once

#include <cstdint>
#include <span>

#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "log/event_log.h"

namespace velkaro {

// Checks and takes a frame received from the peer. Main thread only. Clears TcpReadError; a
// frame of 1 or 2 records or with a wrong checksum logs its event line, sets TcpReadError and is
// not accepted (an empty frame is no error). A frame that passes its checksum stores OwnUptime
// and PeerUptime; unless NoQuery is set it copies the data records of the kinds the alignment
// admits (AdmitFrame in gateway/alignment.h) into the IncomingTables with Changed set. The last
// record is never taken as data; records of positions not below their set's Count are ignored.
// Returns whether the frame was accepted. SetStatusFlag is called without the lock held; the
// lock is taken only around the uptimes and the admission.
bool ApplyFrame(GatewayState& state, EventLog& log, const Clock& clock, std::span<const uint8_t> stream)
    EXCLUDES(state.ExchangeLock);

}  // namespace velkaro
