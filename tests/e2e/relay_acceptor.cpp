/*
 * Runs the accept loop on a thread of its own, waiting at most 100 ms per Accept so the stop flag
 * is seen, and gives each accepted socket a list entry and a handler thread. Ended entries are
 * joined and erased on the accepting thread. The destructor joins the acceptor first, so the list
 * stops growing before it shuts the open sockets down and joins the rest.
 */
#include "tests/e2e/relay_acceptor.h"

#include <utility>

namespace velkaro::test {

using namespace std::chrono_literals;

RelayAcceptor::RelayAcceptor(Handler handler) : handler_(std::move(handler)), acceptor_([this] { AcceptLoop(); }) {}

RelayAcceptor::~RelayAcceptor() {
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(connectionsMutex_);
    for (Connection& connection : connections_) connection.accepted.ShutdownBoth();
  }
  for (Connection& connection : connections_) connection.thread.join();
}

void RelayAcceptor::DropEndedConnections() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    std::lock_guard lock(connectionsMutex_);
    it = connections_.erase(it);
  }
}

void RelayAcceptor::AcceptLoop() {
  while (!stopping_) {
    DropEndedConnections();
    TcpSocket accepted = listener_.Accept(100ms);
    if (!accepted.IsOpen()) continue;
    Connection* connection;
    {
      std::lock_guard lock(connectionsMutex_);
      connection = &connections_.emplace_back();
      connection->accepted = std::move(accepted);
    }
    // std::list never moves its elements, so this pointer stays valid until DropEndedConnections
    // erases the entry, which it does only after joining this thread.
    connection->thread = std::thread([this, connection] {
      handler_(connection->accepted);
      std::lock_guard lock(connectionsMutex_);
      connection->accepted.Close();
      connection->done = true;
    });
  }
}

}  // namespace velkaro::test
