// A relay on loopback between one gateway's requests and its peer's listener that spoils the
// peer's answers to VALUES on demand: the gateway's RemotePort names the relay, which connects
// to the peer for every connection and passes the greeting and the request through. Probes and
// SECTION exchanges always pass unchanged; how a VALUES answer reaches the gateway is the
// relay's AnswerFault at the moment the request arrives.
//
// Threads: a thread accepts, and each connection is relayed on a thread of its own
// (relay_acceptor.h); SetFault may be called from any thread. Every wait is bounded; a held
// connection ends when the gateway closes it or the relay stops. The destructor stops the relay
// and joins every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "link/tcp_socket.h"
#include "tests/e2e/relay_acceptor.h"

namespace velkaro::test {

enum class AnswerFault {
  None,                // relay everything
  NoGreeting,          // accept and say nothing (probes as well)
  SilentAfterRequest,  // greet, take the request, never answer
  Trickle,             // the peer's answer, one byte a second
  CutAtRandomByte,     // the peer's answer cut off at a random byte, then an orderly close
  WrongChecksum,       // the peer's answer with its checksum record's value changed
  Oversized,           // 70 MiB of records instead of the peer's answer
  MillionForeignRecords,  // a well-formed frame of 1,000,000 records naming channel positions
                          // beyond every list, with the peer's uptime
};

class AnswerFaultProxy {
 public:
  explicit AnswerFaultProxy(uint16_t peerPort);

  uint16_t Port() const { return acceptor_.Port(); }
  void SetFault(AnswerFault fault) { fault_ = fault; }
  // VALUES answers that were spoiled so far (the whole of them sent, or cut, or held).
  int SpoiledAnswers() const { return spoiled_; }

 private:
  void Relay(TcpSocket& gateway);
  void SendSpoiled(TcpSocket& gateway, ByteBuffer answer, AnswerFault fault);
  // Waits until the gateway closes its end or the relay stops.
  void HoldUntilClosed(TcpSocket& gateway);

  const uint16_t peerPort_;
  std::atomic<AnswerFault> fault_{AnswerFault::None};
  std::atomic<int> spoiled_{0};
  RelayAcceptor acceptor_;  // last: stops before the members its relays use go
};

}  // namespace velkaro::test
