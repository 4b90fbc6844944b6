// The configuration of a measured gateway pair: how many channels of each kind, the OPC update
// rate and write packet size, and the item names the channels read and write.
//
// Host A's file holds the channel lists, host B's fetches them from A, as in the demo pair. Both
// hosts use the same names: channel i of a kind reads SourceItem(kind, i) from its own simulator
// and writes the peer's value into DestinationItem(kind, i). So a change of a source item on
// simulator A arrives as a write of the same channel's destination item on simulator B.
// Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/gateway_state.h"

namespace velkaro::bench {

struct PairLayout {
  uint32_t asynchronous = 10;
  uint32_t loaded = 2;
  uint32_t synchronous = 1;
  int32_t timeInterval = 100;  // ms, the OPC groups' update rate
  int32_t packetSize = 10;     // items per OPC write call
  int32_t readTimeoutMs = 0;   // ReadTimeout of the peer link; 0 leaves the key out (2000 ms)
};

// The TCP/IP and OPC identity of one host.
struct HostAddress {
  std::string progId;
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
};

std::string SourceItem(ChannelKind kind, uint32_t position);
std::string DestinationItem(ChannelKind kind, uint32_t position);
// The common start of every destination item of kind, for telling them apart in a watch.
std::string DestinationPrefix(ChannelKind kind);

// The configuration file of a host; with holdsLists, the three channel sections of layout.
std::string HostIniText(const PairLayout& layout, const HostAddress& host, bool holdsLists);

}  // namespace velkaro::bench
