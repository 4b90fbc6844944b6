#include "tests/e2e/connection_flood.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "link/tcp_socket.h"

namespace velkaro::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kRound = 100ms;
// A connect the full queue of the listener holds back is given up soon and tried again at a
// later round, so that reconnecting three hundred connections never outlasts a read time-out.
constexpr auto kConnectWait = 100ms;

struct FloodConnection {
  TcpSocket socket;
  std::string received;
  bool greeted = false;
};

void Reconnect(FloodConnection& connection, uint16_t port, size_t& made) {
  connection = FloodConnection{};
  if (connection.socket.Connect("127.0.0.1", port, kConnectWait) == IoOutcome::Ok) ++made;
}

// Takes every byte that has arrived; true once the listener has closed the connection (or it
// never opened).
bool DrainAndSeeClosed(FloodConnection& connection) {
  if (!connection.socket.IsOpen()) return true;
  char bytes[256];
  while (true) {
    const ssize_t got = ::recv(connection.socket.Fd(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got > 0) {
      connection.received.append(bytes, static_cast<size_t>(got));
      if (connection.received.find("Hello") != std::string::npos) connection.greeted = true;
      continue;
    }
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// Whether the listener's close has arrived, without taking any byte.
bool ClosedByListener(const FloodConnection& connection) {
  char byte;
  const ssize_t got = ::recv(connection.socket.Fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

FloodOutcome FloodPort(uint16_t port, size_t connections, std::chrono::milliseconds length,
                       const std::function<void()>& onRound) {
  FloodOutcome outcome;
  std::vector<FloodConnection> flood(connections);
  for (FloodConnection& connection : flood) Reconnect(connection, port, outcome.connectionsMade);
  const auto end = std::chrono::steady_clock::now() + length;
  std::vector<bool> closed(connections);
  while (std::chrono::steady_clock::now() < end) {
    const auto roundEnd = std::chrono::steady_clock::now() + kRound;
    for (size_t i = 0; i < connections; ++i) closed[i] = DrainAndSeeClosed(flood[i]);
    // Counted right after every greeting that had arrived was taken, before any reconnection
    // (whose connects may wait while the listener's queue is full): the listener closes a
    // connection before it greets the one that takes its place, so that close has arrived by now,
    // and a greeted connection is still within its read time-out.
    const size_t greetedOpen = static_cast<size_t>(std::count_if(flood.begin(), flood.end(), [](const auto& c) {
      return c.greeted && !ClosedByListener(c);
    }));
    outcome.mostGreetedAtOnce = std::max(outcome.mostGreetedAtOnce, greetedOpen);
    for (size_t i = 0; i < connections; ++i)
      if (closed[i]) Reconnect(flood[i], port, outcome.connectionsMade);
    onRound();
    std::this_thread::sleep_until(roundEnd);
  }
  return outcome;
}

}  // namespace velkaro::test
