/*
 * Socket helpers for tests: a listener on a system-chosen port of every IPv4 address, connections
 * to the loopback address, and reading a connection to its end.
 */
#include "tests/support/raw_tcp.h"

#include "link/socket_api.h"
#include "link/tcp_listener.h"

namespace velkaro::test {

uint16_t FreePort() {
  TcpListener probe;
  // The probe closes on return, so the port is free again but not reserved; 0 when no port could
  // be had.
  if (!probe.Listen(0).ok()) return 0;
  return probe.Port();
}

namespace api = socket_api;

RawListener::RawListener() {
  const api::Handle socket = api::OpenStream();
  if (socket == api::kNone) return;
  // fd_ is set before binding, so the destructor closes the socket even when bind or listen fails.
  fd_ = static_cast<TcpSocket::Handle>(socket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  api::Length length = sizeof address;
  // Port 0 lets the system choose, and getsockname reads back the port it chose; port_ changes
  // only when all three steps succeed.
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, 32) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RawListener::~RawListener() {
  if (fd_ >= 0) api::CloseSocket(static_cast<api::Handle>(fd_));
}

TcpSocket RawListener::Accept(std::chrono::milliseconds wait) {
  const auto socket = static_cast<api::Handle>(fd_);
  pollfd entry{socket, POLLIN, 0};
  // Anything but one ready descriptor, whether a time-out, a failure or no socket, gives a closed
  // TcpSocket.
  if (fd_ < 0 || api::Poll(&entry, 1, static_cast<int>(wait.count())) != 1) return TcpSocket();
  sockaddr_in peer{};
  const api::Handle accepted = api::AcceptFrom(socket, peer);
  return accepted == api::kNone ? TcpSocket() : TcpSocket::Accepted(static_cast<TcpSocket::Handle>(accepted), peer.sin_addr.s_addr);
}

TcpSocket RawConnect(uint16_t port, const std::string& localAddress) {
  TcpSocket socket;
  // A connection refused or not made leaves the socket closed, which is what the caller checks.
  static_cast<void>(socket.Connect("127.0.0.1", port, kTestWait, localAddress));
  return socket;
}

bool RefusedWithoutAnswer(uint16_t port, const std::string& localAddress) {
  TcpSocket socket;
  const IoOutcome connected = socket.Connect("127.0.0.1", port, kTestWait, localAddress);
  // A reset at connect counts as refused; other connect failures, such as a time-out, do not.
  if (connected == IoOutcome::Reset) return true;
  if (connected != IoOutcome::Ok) return false;
  const ReadAllResult answer = ReadAll(socket);
  // Ok: closed without a byte (Wine reports a reset so); Reset: reset at the read.
  return answer.bytes.empty() && (answer.outcome == IoOutcome::Ok || answer.outcome == IoOutcome::Reset);
}

ReadAllResult ReadAll(TcpSocket& socket, std::chrono::milliseconds wait) {
  ReadAllResult result;
  // Reads at most 1 << 30 bytes, that is 1 GiB.
  result.outcome = socket.ReadToEnd(result.bytes, 1u << 30, wait);
  return result;
}

// Copies each char of text as one byte.
ByteBuffer Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace velkaro::test
