// A TCP server that serves each accepted connection on the thread that accepted it, one of the
// threads it keeps.
//
// The threads that serve nothing wait for connections on the listener together; each connection
// wakes one of them, which serves it itself, so a connection costs no hand-over from thread to
// thread. A connection whose peer address the admission check refuses, or that arrives while
// maxConnections are being served, is reset at once without a byte sent, and counted: its peer
// sees a socket error, never the orderly close that an empty answer would look like. A thread
// that takes the last waiting thread's place starts another one, so that one thread always waits
// for connections (at most maxConnections + 1 threads in all); the threads stay for the next
// connections, so a connection costs no thread creation once the server has warmed up. When the
// handler returns (or throws, which ends only that connection) the server closes the connection,
// which the peer sees as an orderly close.
//
// Memory: when the last served connection of a burst ends (two or more were served at once, or a
// handler asked for it with ReturnMemoryWhenIdle, since memory was last given back), the server
// gives back to the system what its threads freed (ReturnFreeMemory). Connections served one at a
// time without such a request cost nothing of the kind.
//
// Stop (also run by the destructor) stops listening, shuts every open connection down so that
// blocked reads and writes end at once, and joins every thread: once it returns, no handler is
// running and none will start; Listen may start the server again. Handlers must not wait for the
// thread that calls Stop.
//
// Threads: Listen, Stop and the destructor on the owner's thread; RefusalCounts and IsListening
// from any thread. admit and then handler run on the thread that accepted the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/status.h"
#include "base/thread_annotations.h"
#include "link/tcp_listener.h"
#include "link/tcp_socket.h"

namespace velkaro {

class ConnectionServer {
 public:
  using Admission = std::function<bool(const std::string& peerAddress)>;
  using Handler = std::function<void(TcpSocket& connection)>;

  // Connections reset at once, with the address of the last one refused for its address.
  struct Refusals {
    uint64_t unknownPeers = 0;
    std::string lastUnknownPeer;
    uint64_t overCapacity = 0;
  };

  ConnectionServer(size_t maxConnections, Admission admit, Handler handler);
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  // Starts listening on port and accepting. Succeeds also when it already listens; a failure
  // carries the reason the port could not be listened on.
  Status Listen(uint16_t port);
  bool IsListening() const { return listening_; }
  uint16_t Port() const { return listener_.Port(); }
  void Stop();

  Refusals RefusalCounts() const;
  // For a handler that built a large answer: freed memory is given back once no connection is
  // served. Any thread.
  void ReturnMemoryWhenIdle() EXCLUDES(mutex_);

 private:
  // Starts one more thread, counted waiting; a failure carries the reason the system refused it.
  Status StartThread() REQUIRES(mutex_);
  // A thread's life: accept a connection, serve it when admitted, release it, until Stop.
  void AcceptAndServe() EXCLUDES(mutex_);
  // Registers an accepted connection as served, starting a thread to wait in its thread's place
  // when none is left waiting; false, counting the refusal, for a connection not to be served.
  [[nodiscard]] bool Admit(TcpSocket& connection) EXCLUDES(mutex_);
  // Closes a served connection and counts its thread waiting again.
  void ReleaseConnection(TcpSocket& connection) EXCLUDES(mutex_);

  const size_t maxConnections_;
  const Admission admit_;
  const Handler handler_;
  TcpListener listener_;  // accepted on by the threads between Listen and Stop
  std::atomic<bool> listening_{false};

  mutable Mutex mutex_;
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
  size_t waitingThreads_ GUARDED_BY(mutex_) = 0;  // threads not serving a connection
  // The connections being served, each owned by its thread, which uses it without mutex_; they
  // are closed under mutex_, so Stop never shuts down a reused descriptor.
  std::vector<TcpSocket*> served_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  Refusals refusals_ GUARDED_BY(mutex_);
  // Since freed memory was last given back: the most connections served at once, and whether a
  // handler asked for it.
  size_t mostServedAtOnce_ GUARDED_BY(mutex_) = 0;
  bool memoryToReturn_ GUARDED_BY(mutex_) = false;
};

}  // namespace velkaro
