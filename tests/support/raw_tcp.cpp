#include "tests/support/raw_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/tcp_listener.h"

namespace velkaro::test {

uint16_t FreePort() {
  TcpListener probe;
  probe.Listen(0);
  return probe.Port();
}

RawListener::RawListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd_, 32) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RawListener::~RawListener() {
  if (fd_ >= 0) ::close(fd_);
}

TcpSocket RawListener::Accept(std::chrono::milliseconds wait) {
  pollfd entry{fd_, POLLIN, 0};
  if (fd_ < 0 || ::poll(&entry, 1, static_cast<int>(wait.count())) != 1) return TcpSocket();
  return TcpSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

TcpSocket RawConnect(uint16_t port, const std::string& localAddress) {
  TcpSocket socket;
  socket.Connect("127.0.0.1", port, kTestWait, localAddress);
  return socket;
}

ReadAllResult ReadAll(TcpSocket& socket, std::chrono::milliseconds wait) {
  ReadAllResult result;
  result.outcome = socket.ReadToEnd(result.bytes, 1u << 30, wait);
  return result;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace velkaro::test
