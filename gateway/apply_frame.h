// Checking and taking the value frame received from the peer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "gateway/list_agreement.h"
#include "log/event_log.h"

namespace velkaro {

// Checks and takes a frame received from the peer, the answer to `request` (none: a request sent
// just now). Main thread only. An empty frame is no error and clears TcpReadError; a frame of 1
// or 2 records or with a wrong checksum logs its event line, sets TcpReadError and is not
// accepted. A frame that passes its checksum stores OwnUptime and PeerUptime, is judged for the
// agreement of the channel lists (JudgePeerFrame in gateway/list_agreement.h), and then clears
// TcpReadError; unless NoQuery is set or the lists may differ from the peer's, it copies the data
// records of the kinds the alignment admits (AdmitFrame in gateway/alignment.h) into the
// IncomingTables with Changed set. The last record is never taken as data; records of positions
// not below their set's Count are ignored. Returns whether the frame's values were taken.
// SetStatusFlag is called without the lock held; the lock is taken only around the uptimes, the
// judgement and the admission.
[[nodiscard]] bool ApplyFrame(GatewayState& state, EventLog& log, const Clock& clock, std::span<const uint8_t> stream,
                std::optional<ValuesRequest> request = std::nullopt) EXCLUDES(state.ExchangeLock);

}  // namespace velkaro
