#include "link/tcp_listener.h"

#include <system_error>

#include "link/socket_api.h"

namespace velkaro {
namespace {

namespace api = socket_api;

constexpr int kBacklog = 64;
constexpr int kFailurePauseMs = 100;

api::Handle Native(TcpSocket::Handle handle) { return static_cast<api::Handle>(handle); }

// The system's reason as the failure's text and code.
Status SystemFailure(int error) {
  const std::error_code code(error, std::system_category());
  return Status::Failure(code.message(), code);
}

}  // namespace

TcpListener::TcpListener() : wakeup_(std::make_unique<api::Wakeup>()) {}

TcpListener::~TcpListener() { Close(); }

Status TcpListener::Listen(uint16_t port) {
  Close();
  if (!wakeup_->Open()) return SystemFailure(api::LastError());
  woken_ = false;
  const api::Handle socket = api::OpenListener();
  if (socket == api::kNone) {
    Status failure = SystemFailure(api::LastError());
    Close();
    return failure;
  }
  socket_ = static_cast<TcpSocket::Handle>(socket);
  api::AllowQuickRebind(socket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  api::Length length = sizeof address;
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Status failure = SystemFailure(api::BindError());
    Close();
    return failure;
  }
  if (::listen(socket, kBacklog) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Status failure = SystemFailure(api::LastError());
    Close();
    return failure;
  }
  port_ = ntohs(address.sin_port);
  return Status::Ok();
}

TcpListener::AcceptResult TcpListener::Accept(TcpSocket& connection) {
  pollfd entries[2] = {{wakeup_->PollHandle(), POLLIN, 0}, {Native(socket_), POLLIN, 0}};
  for (;;) {
    if (woken_) return AcceptResult::Woken;
    // Where a shutdown of the listener ends a blocking accept, the accept itself waits.
    if (!api::kShutdownWakesAccept && api::Poll(entries, 2, -1) < 0) {
      if (api::Interrupted(api::LastError())) continue;
      api::Poll(entries, 1, kFailurePauseMs);
      return AcceptResult::Failed;
    }
    sockaddr_in peer{};
    const api::Handle accepted = api::AcceptFrom(Native(socket_), peer);
    if (accepted != api::kNone) {
      connection = TcpSocket::Accepted(static_cast<TcpSocket::Handle>(accepted), peer.sin_addr.s_addr);
      return AcceptResult::Accepted;
    }
    const int error = api::LastError();
    if (woken_) return AcceptResult::Woken;  // the listener was shut down
    // A connection that went away before it was taken, one another thread took, or a spurious
    // wake: wait for the next.
    if (api::AcceptRetry(error)) continue;
    // Out of descriptors or memory: the pending connection stays queued, so pause before retrying.
    api::Poll(entries, 1, kFailurePauseMs);
    return AcceptResult::Failed;
  }
}

void TcpListener::Wake() {
  woken_ = true;
  wakeup_->Signal();
  if (api::kShutdownWakesAccept && socket_ != -1) ::shutdown(Native(socket_), api::kShutdownBoth);
}

void TcpListener::Close() {
  if (socket_ != -1) api::CloseSocket(Native(socket_));
  socket_ = -1;
  wakeup_->Close();
  port_ = 0;
}

}  // namespace velkaro
