// Building the value frame this instance answers a peer's VALUES request with.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_buffer.h"
#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "log/event_log.h"

namespace velkaro {

// The answer to one VALUES request, built on a peer-link connection thread (several may run at
// once). Clears stream (keeping its capacity) and fills it from the LocalTables: empty while
// TcpReadError stands or TcpConnected is clear, or while the channel lists are being taken or
// have to be (gateway/list_agreement.h); otherwise the header records, then, unless the peer's
// numbering is in doubt, the channels of the kinds the alignment lets out (gateway/alignment.h)
// that differ from their SentTable entry (every Synchronous channel), each remembered in
// SentTable as sent, and the checksum record. A channel without a value (its source item
// refused) puts no record in. Then, after a frame with values, the master's completion step.
// Holds state.ExchangeLock for its whole run and writes its trace and event lines after
// releasing it. A channel that holds no value yet (empty: nothing of good quality read or
// received from the OPC server) is left out of the frame with its SentTable entry kept, so that
// its first good value goes out as a change; a value never read is never sent as 0. A channel
// whose value is text that is no number is left out the same way; it is reported by one event
// line, repeated only after it has gone out as a number again. No allocation once stream
// has grown to the frame's size, unless a line is logged.
void BuildFrame(GatewayState& state, EventLog& log, const Clock& clock, ByteBuffer& stream)
    EXCLUDES(state.ExchangeLock);

}  // namespace velkaro
