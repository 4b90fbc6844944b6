// Raw TCP ends for tests that check bytes on the wire: a free port, a listener on loopback with
// bounded accepts, and a client connect. Everything waits at most the time it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/tcp_socket.h"

namespace velkaro::test {

inline constexpr std::chrono::milliseconds kTestWait{5000};

// A port on which nothing listens at the moment of the call (bound to port 0 and released).
uint16_t FreePort();

// A listener on all IPv4 addresses at a port the system picks. Connections queue in the kernel
// until Accept takes them, so a peer that never answers is one that is never accepted.
class RawListener {
 public:
  RawListener();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  uint16_t Port() const { return port_; }
  // The next connection, or a closed socket when none arrives within wait.
  TcpSocket Accept(std::chrono::milliseconds wait = kTestWait);

 private:
  TcpSocket::Handle fd_ = -1;
  uint16_t port_ = 0;
};

// A connection to 127.0.0.1:port, bound to localAddress when it is given; not open on failure.
TcpSocket RawConnect(uint16_t port, const std::string& localAddress = {});

// Whether the server at 127.0.0.1:port refuses a connection from localAddress without a byte of
// answer: it resets the connection, which the connecting side may see while the connect is still
// being confirmed or at its first read, or closes it.
bool RefusedWithoutAnswer(uint16_t port, const std::string& localAddress = {});

// Every byte until the peer closes or wait passes, and how the reading ended.
struct ReadAllResult {
  ByteBuffer bytes;
  IoOutcome outcome;
};
ReadAllResult ReadAll(TcpSocket& socket, std::chrono::milliseconds wait = kTestWait);

ByteBuffer Bytes(std::string_view text);

}  // namespace velkaro::test
