// The accepting half of a test relay on loopback: a listener on a port the system picks, whose
// every connection is served on a thread of its own by the relay's handler.
//
// Threads: one thread accepts, one thread per connection runs the handler, which returns when it
// is done with the connection (the socket is closed after it) and must return soon once
// Stopping() holds. The destructor sets Stopping, shuts the open connections down to wake their
// handlers and joins every thread; a relay owning an acceptor declares it last, so that it stops
// before the members its handler uses go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "link/tcp_socket.h"
#include "tests/support/raw_tcp.h"

namespace velkaro::test {

class RelayAcceptor {
 public:
  using Handler = std::function<void(TcpSocket& accepted)>;

  explicit RelayAcceptor(Handler handler);
  ~RelayAcceptor();
  RelayAcceptor(const RelayAcceptor&) = delete;
  RelayAcceptor& operator=(const RelayAcceptor&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  bool Stopping() const { return stopping_; }

 private:
  struct Connection {
    TcpSocket accepted;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  // Joins and drops the connections whose handler has returned; on the accepting thread.
  void DropEndedConnections();

  const Handler handler_;
  RawListener listener_;
  std::atomic<bool> stopping_{false};
  std::mutex connectionsMutex_;
  // Only the accepting thread adds and drops entries; the stop shuts the open ones down under
  // connectionsMutex_, which a connection's thread holds while it closes its socket.
  std::list<Connection> connections_;
  std::thread acceptor_;  // last: starts once everything it uses exists
};

}  // namespace velkaro::test
