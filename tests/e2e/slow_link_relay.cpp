#include "tests/e2e/slow_link_relay.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <vector>

namespace velkaro::test {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPeerWait{5000};
// How long a relay waits at most before it looks at the stop again.
constexpr std::chrono::milliseconds kStopCheck{100};

// One direction of a relayed connection: the pieces that arrived from `from`, each held until
// its time to go to `to`. An empty piece stands for the end of `from`.
struct DelayedDirection {
  struct Piece {
    SteadyClock::time_point due;
    std::vector<uint8_t> bytes;
  };

  DelayedDirection(TcpSocket& source, TcpSocket& destination) : from(source), to(destination) {}

  TcpSocket& from;
  TcpSocket& to;
  std::deque<Piece> pieces;
  bool ended = false;      // `from` has ended: nothing more arrives
  bool delivered = false;  // that end has reached `to`

  // Takes what `from` holds now; false on a socket error.
  bool Receive(SteadyClock::time_point due) {
    std::array<uint8_t, 64 * 1024> chunk;
    const ssize_t received = ::recv(static_cast<int>(from.Fd()), chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    ended = received == 0;
    pieces.push_back({due, std::vector<uint8_t>(chunk.begin(), chunk.begin() + received)});
    return true;
  }

  // Passes on every piece due by now; false on a socket error.
  bool PassOn(SteadyClock::time_point now) {
    while (!pieces.empty() && pieces.front().due <= now) {
      const std::vector<uint8_t>& bytes = pieces.front().bytes;
      if (bytes.empty()) {
        delivered = true;
        if (::shutdown(static_cast<int>(to.Fd()), SHUT_WR) != 0) return false;
      } else if (to.SendAll(bytes, kPeerWait) != IoOutcome::Ok) {
        return false;
      }
      pieces.pop_front();
    }
    return true;
  }
};

}  // namespace

SlowLinkRelay::SlowLinkRelay(uint16_t peerPort, std::chrono::milliseconds delay)
    : peerPort_(peerPort), delay_(delay), acceptor_([this](TcpSocket& gateway) { Relay(gateway); }) {}

void SlowLinkRelay::Relay(TcpSocket& gateway) {
  TcpSocket peer;
  if (peer.Connect("127.0.0.1", peerPort_, kPeerWait) != IoOutcome::Ok) return;
  std::array<DelayedDirection, 2> directions{DelayedDirection{gateway, peer}, DelayedDirection{peer, gateway}};
  while (!acceptor_.Stopping()) {
    const SteadyClock::time_point now = SteadyClock::now();
    for (DelayedDirection& direction : directions)
      if (!direction.PassOn(now)) return;
    if (directions[0].delivered && directions[1].delivered) {
      ++relayed_;
      return;
    }

    auto wait = kStopCheck;
    std::array<pollfd, 2> watched{};
    std::array<DelayedDirection*, 2> watchedDirection{};
    nfds_t count = 0;
    for (DelayedDirection& direction : directions) {
      if (!direction.pieces.empty())
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(direction.pieces.front().due - now));
      if (direction.ended) continue;
      watched[count] = pollfd{static_cast<int>(direction.from.Fd()), POLLIN, 0};
      watchedDirection[count++] = &direction;
    }
    if (::poll(watched.data(), count, static_cast<int>(std::max(wait, 0ms).count())) < 0 && errno != EINTR) return;
    const SteadyClock::time_point arrived = SteadyClock::now();
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents != 0 && !watchedDirection[i]->Receive(arrived + delay_)) return;
    }
  }
}

}  // namespace velkaro::test
