#include "link/connection_server.h"

#include <system_error>
#include <utility>
#include <vector>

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

  // Nothing admits connections any more. The running ones are shut down so that their handlers
  // return at once; every thread is then joined through its place in the lists, which stays
  // valid while a connection moves from running_ to finished_.
  std::vector<std::thread*> threads;
  {
    MutexLock lock(mutex_);
    for (Connection& connection : running_) {
      connection.socket.ShutdownBoth();
      threads.push_back(&connection.thread);
    }
    for (Connection& connection : finished_) threads.push_back(&connection.thread);
  }
  for (std::thread* thread : threads) thread->join();
  MutexLock lock(mutex_);
  finished_.clear();
}

ConnectionServer::Refusals ConnectionServer::RefusalCounts() const {
  MutexLock lock(mutex_);
  return refusals_;
}

size_t ConnectionServer::ActiveConnections() const {
  MutexLock lock(mutex_);
  return running_.size();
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
  ReapFinished();
  const std::string peer = socket.PeerAddress();
  const bool known = admit_(peer);
  MutexLock lock(mutex_);
  if (!known) {
    ++refusals_.unknownPeers;
    refusals_.lastUnknownPeer = peer;
    return;  // the socket closes on leaving
  }
  if (running_.size() >= maxConnections_) {
    ++refusals_.overCapacity;
    return;
  }
  const Connections::iterator connection = running_.emplace(running_.end());
  connection->socket = std::move(socket);
  try {
    connection->thread = std::thread([this, connection] { Serve(connection); });
  } catch (const std::system_error&) {
    running_.erase(connection);  // no thread to serve it: the connection closes here
    ++refusals_.overCapacity;
  }
}

void ConnectionServer::Serve(Connections::iterator connection) {
  try {
    handler_(connection->socket);
  } catch (...) {
    // A failing handler ends its own connection only.
  }
  MutexLock lock(mutex_);
  connection->socket.Close();
  finished_.splice(finished_.end(), running_, connection);
}

void ConnectionServer::ReapFinished() {
  Connections finished;
  {
    MutexLock lock(mutex_);
    finished.swap(finished_);
  }
  for (Connection& connection : finished) connection.thread.join();
}

}  // namespace velkaro
