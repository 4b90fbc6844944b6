// How long the peer link lets one whole request or answer take, so that a peer that trickles
// bytes (each wait for bytes ending in time, the exchange never) cannot hold a connection slot
// or the main thread.
//
// An exchange may take ReadTimeout to get going, and then the time its bytes need on the slowest
// link the gateway is meant to run over: 1,000,000 bytes of payload a second, about what a
// 10 Mbit/s line carries. The largest value frame, three kinds of 1,000,000 channels (48,000,048
// bytes), is thus allowed ReadTimeout + 48 s. Pure; any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace velkaro {

inline constexpr uint64_t kSlowestLinkBytesPerSecond = 1'000'000;

// The longest channel-section entry expected on the wire: two OPC item IDs, "=" and CR LF. Sizes
// the time a SECTION answer of a given count may take; longer entries still pass on a faster link.
inline constexpr uint64_t kLongestExpectedEntryBytes = 256;

// readTimeout plus the time `bytes` take at kSlowestLinkBytesPerSecond, rounded up.
constexpr std::chrono::milliseconds TransferAllowance(std::chrono::milliseconds readTimeout, uint64_t bytes) {
  return readTimeout + std::chrono::milliseconds((bytes * 1000 + kSlowestLinkBytesPerSecond - 1) / kSlowestLinkBytesPerSecond);
}

}  // namespace velkaro
