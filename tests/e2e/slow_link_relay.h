// A relay on loopback that stands for a slow link between a gateway's requests and its peer's
// listener: the gateway's RemotePort names the relay, which connects to the peer for every
// connection and passes every byte on, in each direction, `delay` after it arrived. An end of
// either side reaches the other side as late as the bytes before it; a failed side ends both.
//
// Threads: a thread accepts, and each connection is relayed on a thread of its own
// (relay_acceptor.h). Every wait is bounded; the destructor stops the relay and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "link/tcp_socket.h"
#include "tests/e2e/relay_acceptor.h"

namespace velkaro::test {

class SlowLinkRelay {
 public:
  SlowLinkRelay(uint16_t peerPort, std::chrono::milliseconds delay);

  uint16_t Port() const { return acceptor_.Port(); }
  // Connections whose bytes went both ways and that both sides ended in order.
  int ConnectionsRelayed() const { return relayed_; }

 private:
  void Relay(TcpSocket& gateway);

  const uint16_t peerPort_;
  const std::chrono::milliseconds delay_;
  std::atomic<int> relayed_{0};
  RelayAcceptor acceptor_;  // last: stops before the members its relays use go
};

}  // namespace velkaro::test
