#include "link/tcp_listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkaro {
namespace {

constexpr int kBacklog = 64;
constexpr int kFailurePauseMs = 100;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TcpListener::~TcpListener() { Close(); }

std::string TcpListener::Listen(uint16_t port) {
  Close();
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::strerror(errno);
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    const std::string reason = std::strerror(errno);
    Close();
    return reason;
  }
  const int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, kBacklog) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = std::strerror(errno);
    Close();
    return reason;
  }
  port_ = ntohs(address.sin_port);
  return {};
}

TcpListener::AcceptResult TcpListener::Accept(TcpSocket& connection) {
  for (;;) {
    pollfd entries[2] = {{wakeRead_, POLLIN, 0}, {fd_, POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ::poll(entries, 1, kFailurePauseMs);
      return AcceptResult::Failed;
    }
    if (entries[0].revents != 0) return AcceptResult::Woken;
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted >= 0) {
      connection = TcpSocket(accepted);
      return AcceptResult::Accepted;
    }
    // A connection that went away before it was taken, or a spurious wake: wait for the next.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO) {
      continue;
    }
    // Out of descriptors or memory: the pending connection stays queued, so pause before retrying.
    ::poll(entries, 1, kFailurePauseMs);
    return AcceptResult::Failed;
  }
}

void TcpListener::Wake() {
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }
}

void TcpListener::Close() {
  CloseFd(fd_);
  CloseFd(wakeRead_);
  CloseFd(wakeWrite_);
  port_ = 0;
}

}  // namespace velkaro
