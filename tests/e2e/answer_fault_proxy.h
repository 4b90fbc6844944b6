// A relay on loopback between one gateway's requests and its peer's listener that spoils the
// peer's answers to VALUES on demand: the gateway's RemotePort names the relay, which connects
// to the peer for every connection and passes the greeting and the request through. Probes and
// SECTION exchanges always pass unchanged; how a VALUES answer reaches the gateway is the
// relay's AnswerFault at the moment the request arrives.
//
// Threads: a thread accepts, and each connection is relayed on a thread of its own; SetFault
// may be called from any thread. Every wait is bounded; a held connection ends when the gateway
// closes it or the relay stops. The destructor stops the relay and joins every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "link/tcp_socket.h"
#include "tests/support/raw_tcp.h"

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
  ~AnswerFaultProxy();
  AnswerFaultProxy(const AnswerFaultProxy&) = delete;
  AnswerFaultProxy& operator=(const AnswerFaultProxy&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  void SetFault(AnswerFault fault) { fault_ = fault; }
  // VALUES answers that were spoiled so far (the whole of them sent, or cut, or held).
  int SpoiledAnswers() const { return spoiled_; }

 private:
  void AcceptLoop();
  void Relay(TcpSocket& gateway);
  void SendSpoiled(TcpSocket& gateway, std::vector<uint8_t> answer, AnswerFault fault);
  // Waits until the gateway closes its end or the relay stops.
  void HoldUntilClosed(TcpSocket& gateway);

  const uint16_t peerPort_;
  RawListener listener_;
  std::atomic<AnswerFault> fault_{AnswerFault::None};
  std::atomic<int> spoiled_{0};
  std::atomic<bool> stopping_{false};
  struct Connection {
    TcpSocket gateway;
    std::thread relay;
    std::atomic<bool> done{false};
  };
  // Joins and drops the connections whose relay has ended; on the accepting thread.
  void DropEndedConnections();

  std::mutex connectionsMutex_;
  // Only the accepting thread adds and drops entries; the stop shuts the open ones down under
  // connectionsMutex_, which a relay holds while it closes its socket.
  std::list<Connection> connections_;
  std::thread acceptor_;  // last: starts once everything it uses exists
};

}  // namespace velkaro::test
