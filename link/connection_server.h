// A TCP server that serves each accepted connection on a thread of its own.
//
// One accepting thread takes the connections. A connection whose peer address the admission
// check refuses, or that arrives while maxConnections are being served, is closed at once
// without a byte sent, and counted. Every other connection runs the handler on a new thread;
// when the handler returns (or throws, which ends only that connection) the server closes the
// connection, which the peer sees as an orderly close.
//
// Stop (also run by the destructor) stops listening, shuts every open connection down so that
// blocked reads and writes end at once, and joins every thread: once it returns, no handler is
// running and none will start. Handlers must not wait for the thread that calls Stop.
//
// Threads: Listen, Stop and the destructor on the owner's thread; Refusals and IsListening from
// any thread. admit runs on the accepting thread, handler on the connection threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "link/tcp_listener.h"
#include "link/tcp_socket.h"

namespace velkaro {

class ConnectionServer {
 public:
  using Admission = std::function<bool(const std::string& peerAddress)>;
  using Handler = std::function<void(TcpSocket& connection)>;

  // Connections closed at once, with the address of the last one refused for its address.
  struct Refusals {
    uint64_t unknownPeers = 0;
    std::string lastUnknownPeer;
    uint64_t overCapacity = 0;
  };

  ConnectionServer(size_t maxConnections, Admission admit, Handler handler);
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  // Starts listening on port and accepting. Returns "" on success (also when it already
  // listens), else the reason the port could not be listened on.
  std::string Listen(uint16_t port);
  bool IsListening() const { return listening_; }
  uint16_t Port() const { return listener_.Port(); }
  void Stop();

  Refusals RefusalCounts() const;
  // Connections being served now.
  size_t ActiveConnections() const;

 private:
  struct Connection {
    TcpSocket socket;  // closed under mutex_ so that Stop never shuts down a reused descriptor
    std::thread thread;
  };
  using Connections = std::list<Connection>;

  void AcceptLoop();
  void Admit(TcpSocket socket);
  // On the connection's own thread: runs the handler, then closes the connection and moves it
  // to finished_.
  void Serve(Connections::iterator connection);
  // Joins the threads of finished connections and forgets them.
  void ReapFinished() EXCLUDES(mutex_);

  const size_t maxConnections_;
  const Admission admit_;
  const Handler handler_;
  TcpListener listener_;       // used by the accepting thread between Listen and Stop
  std::thread acceptThread_;
  std::atomic<bool> listening_{false};

  mutable Mutex mutex_;
  // A connection is in running_ from its admission until its handler has returned and its socket
  // is closed, then in finished_ until its thread is joined. Moving between the lists leaves it
  // in place in memory, so its own thread uses its socket without mutex_.
  Connections running_ GUARDED_BY(mutex_);
  Connections finished_ GUARDED_BY(mutex_);
  Refusals refusals_ GUARDED_BY(mutex_);
};

}  // namespace velkaro
