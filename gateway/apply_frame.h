// Checking and taking the value frame received from the peer.
#pragma once

#include <cstdint>
#include <span>

#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "log/event_log.h"

namespace velkaro {

// Checks and takes a frame received from the peer. Main thread only. Clears StatusFlag::TcpReadError;
// a frame of 1 or 2 records or with a wrong checksum logs its event line, sets StatusFlag::TcpReadError
// and is not accepted (an empty frame is no error). A frame that passes its checksum stores
// OwnUptime and PeerUptime; unless NoQuery is set it sets WriteLoaded and copies its data
// records into the IncomingTables with Changed set (Asynchronous and Synchronous only while
// AwaitFirstValues is clear; AsynchronousLoaded not while this instance is the older one and
// has not yet offered its own loaded values, AwaitFirstValues set and OwnUptime > PeerUptime). The last record is never taken as data; records of positions
// not below their set's Count are ignored. Returns whether the frame was accepted.
// SetStatusFlag is called without the lock held; the lock is taken only around the writes of
// the uptimes and WriteLoaded and the read of AwaitFirstValues.
bool ApplyFrame(GatewayState& state, EventLog& log, const Clock& clock, std::span<const uint8_t> stream);

}  // namespace velkaro
