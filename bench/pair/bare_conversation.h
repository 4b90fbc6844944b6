// The conversation of an idle pair without the gateways: the yardstick of the idle measurement.
//
// Two bare hosts, each a process of its own beside an echo process that stands in for its
// simulator, do per tick what an idle gateway cannot avoid doing: 100 ms after the end of the
// previous tick, five round trips of a small message to the echo process (the OPC calls of an
// idle tick with one Synchronous channel: its read and write, two packets of re-sent
// AsynchronousLoaded values and the diagnostic write) and one exchange with the other host over a new TCP connection (greeting, VALUES,
// an answer of 48 bytes, close); a thread of each answers the other's exchange. Plain blocking
// sockets, nothing else: their CPU share is what this machine charges for those wake-ups and
// connections, the floor under the gateways' own figure.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/status.h"

namespace velkaro::bench {

// The role of one bare host: listens on listenPort, exchanges with peerPort, until it is ended
// by a signal. Returns 1 when it cannot start.
int RunBareHost(uint16_t listenPort, uint16_t peerPort);

struct BareConversationUsage {
  double cpuPercent[2] = {0.0, 0.0};  // of one core: host A, host B
};

// Starts two bare hosts (this program, run with the bare-host command), lets them settle for
// settleSeconds and measures their CPU share over `seconds` into usage. Fails, saying why, when
// they could not be started or one ended.
Status MeasureBareConversation(const std::filesystem::path& self, int settleSeconds, int seconds,
                               BareConversationUsage& usage);

}  // namespace velkaro::bench
