#include "link/connection_server.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/free_memory.h"

namespace velkaro {

ConnectionServer::ConnectionServer(size_t maxConnections, Admission admit, Handler handler)
    : maxConnections_(maxConnections), admit_(std::move(admit)), handler_(std::move(handler)) {}

ConnectionServer::~ConnectionServer() { Stop(); }

Status ConnectionServer::Listen(uint16_t port) {
  if (listening_) return Status::Ok();
  if (Status listened = listener_.Listen(port); !listened.ok()) return listened;
  MutexLock lock(mutex_);
  if (Status started = StartThread(); !started.ok()) {
    listener_.Close();
    return started;
  }
  listening_ = true;
  return Status::Ok();
}

void ConnectionServer::Stop() {
  // Nothing admits connections any more. The waiting threads end, the served connections are
  // shut down so that their handlers return at once, and their threads end too.
  listener_.Wake();
  std::vector<std::thread> threads;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    for (TcpSocket* connection : served_) connection->ShutdownBoth();
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
  listener_.Close();
  listening_ = false;
  MutexLock lock(mutex_);
  waitingThreads_ = 0;
  stopping_ = false;
}

ConnectionServer::Refusals ConnectionServer::RefusalCounts() const {
  MutexLock lock(mutex_);
  return refusals_;
}

Status ConnectionServer::StartThread() {
  try {
    threads_.emplace_back([this] { AcceptAndServe(); });
  } catch (const std::system_error& error) {
    return Status::Failure(error.what(), error.code());
  }
  ++waitingThreads_;
  return Status::Ok();
}

void ConnectionServer::AcceptAndServe() {
  for (;;) {
    TcpSocket connection;
    const TcpListener::AcceptResult result = listener_.Accept(connection);
    if (result == TcpListener::AcceptResult::Woken) return;
    if (result != TcpListener::AcceptResult::Accepted) continue;
    if (!Admit(connection)) {
      // A reset, not an orderly close: the refused side must see a failed exchange, not an
      // empty answer.
      connection.Abort();
      continue;
    }
    try {
      handler_(connection);
    } catch (...) {
      // A failing handler ends its own connection only.
    }
    ReleaseConnection(connection);
  }
}

bool ConnectionServer::Admit(TcpSocket& connection) {
  const std::string peer = connection.PeerAddress();
  const bool known = admit_(peer);
  MutexLock lock(mutex_);
  if (stopping_) return false;  // Stop has shut the served connections down already
  if (!known) {
    ++refusals_.unknownPeers;
    refusals_.lastUnknownPeer = peer;
    return false;
  }
  if (served_.size() >= maxConnections_) {
    ++refusals_.overCapacity;
    return false;
  }
  // This thread stops waiting for connections; when it was the last one waiting, another takes
  // its place, or else the connection is refused so that this one goes back to waiting.
  if (waitingThreads_ == 1 && !StartThread().ok()) {
    ++refusals_.overCapacity;
    return false;
  }
  --waitingThreads_;
  served_.push_back(&connection);
  mostServedAtOnce_ = std::max(mostServedAtOnce_, served_.size());
  return true;
}

void ConnectionServer::ReturnMemoryWhenIdle() {
  MutexLock lock(mutex_);
  memoryToReturn_ = true;
}

void ConnectionServer::ReleaseConnection(TcpSocket& connection) {
  bool burstEnded = false;
  {
    MutexLock lock(mutex_);
    std::erase(served_, &connection);
    connection.Close();
    ++waitingThreads_;
    // Each burst ends once: a new one has to begin before memory is given back again.
    if (served_.empty() && (mostServedAtOnce_ > 1 || memoryToReturn_)) {
      burstEnded = true;
      mostServedAtOnce_ = 0;
      memoryToReturn_ = false;
    }
  }
  // Outside the lock: it takes time, and other connections may be admitted meanwhile.
  if (burstEnded) ReturnFreeMemory();
}

}  // namespace velkaro
