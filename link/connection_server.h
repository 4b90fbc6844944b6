// A TCP server that serves each accepted connection on one of the threads it keeps.
//
// One accepting thread takes the connections. A connection whose peer address the admission
// check refuses, or that arrives while maxConnections are being served or waiting for a thread,
// is closed at once without a byte sent, and counted. Every other connection goes to an idle
// serving thread, or to a new one while fewer than maxConnections exist; the threads stay for
// the next connections, so a connection costs no thread creation once the server has warmed up.
// When the handler returns (or throws, which ends only that connection) the server closes the
// connection, which the peer sees as an orderly close.
//
// Stop (also run by the destructor) stops listening, shuts every open connection down so that
// blocked reads and writes end at once, and joins every thread: once it returns, no handler is
// running and none will start; Listen may start the server again. Handlers must not wait for the
// thread that calls Stop.
//
// Threads: Listen, Stop and the destructor on the owner's thread; RefusalCounts and IsListening
// from any thread. admit runs on the accepting thread, handler on the serving threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <string>
#include <thread>
#include <vector>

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

 private:
  void AcceptLoop();
  void Admit(TcpSocket socket) EXCLUDES(mutex_);
  // Starts one more serving thread, counted idle; false when the system refuses a thread.
  bool StartServingThread() REQUIRES(mutex_);
  // A serving thread's life: take a connection, run the handler, release it, until Stop.
  void ServeConnections() EXCLUDES(mutex_);
  // Waits for the next waiting connection and moves it into connection, registered as served;
  // false once the server stops.
  bool TakeConnection(TcpSocket& connection) EXCLUDES(mutex_);
  // Closes a served connection and counts its thread idle again.
  void ReleaseConnection(TcpSocket& connection) EXCLUDES(mutex_);

  const size_t maxConnections_;
  const Admission admit_;
  const Handler handler_;
  TcpListener listener_;       // used by the accepting thread between Listen and Stop
  std::thread acceptThread_;
  std::atomic<bool> listening_{false};

  mutable Mutex mutex_;
  ConditionVariable connectionWaiting_;  // a connection joined waiting_, or the server stops
  std::vector<std::thread> servingThreads_ GUARDED_BY(mutex_);
  size_t idleThreads_ GUARDED_BY(mutex_) = 0;  // serving threads not serving a connection
  std::deque<TcpSocket> waiting_ GUARDED_BY(mutex_);  // admitted, not yet taken by a thread
  // The connections being served, each owned by its serving thread, which uses it without
  // mutex_; they are closed under mutex_, so Stop never shuts down a reused descriptor.
  std::vector<TcpSocket*> served_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  Refusals refusals_ GUARDED_BY(mutex_);
};

}  // namespace velkaro
