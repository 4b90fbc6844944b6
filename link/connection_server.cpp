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

  std::list<std::unique_ptr<Connection>> remaining;
  {
    std::lock_guard lock(mutex_);
    for (auto& connection : connections_) {
      if (!connection->done) connection->socket.ShutdownBoth();
    }
    remaining.swap(connections_);
  }
  for (auto& connection : remaining) connection->thread.join();
}

ConnectionServer::Refusals ConnectionServer::RefusalCounts() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

size_t ConnectionServer::ActiveConnections() const {
  std::lock_guard lock(mutex_);
  size_t active = 0;
  for (const auto& connection : connections_) active += connection->done ? 0 : 1;
  return active;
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
  std::lock_guard lock(mutex_);
  if (!known) {
    ++refusals_.unknownPeers;
    refusals_.lastUnknownPeer = peer;
    return;  // the socket closes on leaving
  }
  if (connections_.size() >= maxConnections_) {
    ++refusals_.overCapacity;
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->socket = std::move(socket);
  Connection& served = *connection;
  try {
    served.thread = std::thread([this, &served] { Serve(served); });
  } catch (const std::system_error&) {
    ++refusals_.overCapacity;
    return;  // no thread to serve it: the connection closes on leaving
  }
  connections_.push_back(std::move(connection));
}

void ConnectionServer::Serve(Connection& connection) {
  try {
    handler_(connection.socket);
  } catch (...) {
    // A failing handler ends its own connection only.
  }
  std::lock_guard lock(mutex_);
  connection.socket.Close();
  connection.done = true;
}

void ConnectionServer::ReapFinished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : finished) connection->thread.join();
}

}  // namespace velkaro
