#include "link/connection_server.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velkaro {

ConnectionServer::ConnectionServer(size_t maxConnections, Admission admit, Handler handler)
    : maxConnections_(maxConnections), admit_(std::move(admit)), handler_(std::move(handler)) {}

ConnectionServer::~ConnectionServer() { Stop(); }

std::string ConnectionServer::Listen(uint16_t port) {
  if (listening_) return {};
  if (std::string reason = listener_.Listen(port); !reason.empty()) return reason;
  try {
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  } catch (const std::system_error& error) {
    listener_.Close();
    return error.what();
  }
  listening_ = true;
  return {};
}

void ConnectionServer::Stop() {
  if (acceptThread_.joinable()) {
    listener_.Wake();
    acceptThread_.join();
  }
  listener_.Close();
  listening_ = false;

  // Nothing admits connections any more. The served ones are shut down so that their handlers
  // return at once, the waiting ones are closed, and every serving thread ends.
  std::vector<std::thread> threads;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    for (TcpSocket* connection : served_) connection->ShutdownBoth();
    waiting_.clear();
    threads.swap(servingThreads_);
    connectionWaiting_.NotifyAll();
  }
  for (std::thread& thread : threads) thread.join();
  MutexLock lock(mutex_);
  idleThreads_ = 0;
  stopping_ = false;
}

ConnectionServer::Refusals ConnectionServer::RefusalCounts() const {
  MutexLock lock(mutex_);
  return refusals_;
}

void ConnectionServer::AcceptLoop() {
  for (;;) {
    TcpSocket socket;
    const TcpListener::AcceptResult result = listener_.Accept(socket);
    if (result == TcpListener::AcceptResult::Woken) return;
    if (result == TcpListener::AcceptResult::Accepted) Admit(std::move(socket));
  }
}

void ConnectionServer::Admit(TcpSocket socket) {
  const std::string peer = socket.PeerAddress();
  const bool known = admit_(peer);
  {
    MutexLock lock(mutex_);
    if (!known) {
      ++refusals_.unknownPeers;
      refusals_.lastUnknownPeer = peer;
      return;  // the socket closes on leaving
    }
    if (served_.size() + waiting_.size() >= maxConnections_) {
      ++refusals_.overCapacity;
      return;
    }
    // Every waiting connection has an idle thread on its way to it; this one needs another.
    if (idleThreads_ <= waiting_.size() && !StartServingThread()) {
      ++refusals_.overCapacity;  // no thread to serve it: the connection closes here
      return;
    }
    waiting_.push_back(std::move(socket));
  }
  // Woken after the mutex is released, the serving thread takes the connection at once instead
  // of sleeping again on the mutex this thread still held.
  connectionWaiting_.NotifyOne();
}

bool ConnectionServer::StartServingThread() {
  try {
    servingThreads_.emplace_back([this] { ServeConnections(); });
  } catch (const std::system_error&) {
    return false;
  }
  ++idleThreads_;
  return true;
}

void ConnectionServer::ServeConnections() {
  TcpSocket connection;
  while (TakeConnection(connection)) {
    try {
      handler_(connection);
    } catch (...) {
      // A failing handler ends its own connection only.
    }
    ReleaseConnection(connection);
  }
}

bool ConnectionServer::TakeConnection(TcpSocket& connection) {
  MutexLock lock(mutex_);
  while (waiting_.empty() && !stopping_) connectionWaiting_.Wait(lock);
  if (stopping_) return false;
  connection = std::move(waiting_.front());
  waiting_.pop_front();
  --idleThreads_;
  served_.push_back(&connection);
  return true;
}

void ConnectionServer::ReleaseConnection(TcpSocket& connection) {
  MutexLock lock(mutex_);
  std::erase(served_, &connection);
  connection.Close();
  ++idleThreads_;
}

}  // namespace velkaro
