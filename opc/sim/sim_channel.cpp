#include "opc/sim/sim_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace velkaro::opc::sim {

namespace {

constexpr size_t kReceiveChunk = 256 * 1024;
// A far deadline is waited for in slices, each within poll()'s int range.
constexpr std::chrono::milliseconds kLongestPoll{3'600'000};
// The longest a waiting receive blocks in one call (the socket's receive time-out). A wait with
// less than this left polls up to its deadline instead.
constexpr std::chrono::milliseconds kBlockingReceive{1000};

timeval TimeValue(std::chrono::milliseconds span) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
  return timeval{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
}

bool WaitForInput(int fd, Deadline deadline) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, PollTimeout(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace

bool IsTrustedPeer(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid() || peer.uid == 0;
}

int PollTimeout(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<int64_t>(milliseconds, kLongestPoll.count()));
}

std::optional<SimChannel> SimChannel::Connect(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  SimChannel channel(fd);
  // A blocking connect waits for room in the server's backlog; the send time-out bounds that wait.
  const timeval limit = TimeValue(wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  if (result != 0 || !IsTrustedPeer(fd)) return std::nullopt;
  // The descriptor stays blocking: sends and the receives that must not wait say so each time
  // (MSG_DONTWAIT), and a waiting receive blocks for at most kBlockingReceive.
  const timeval none{};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none));
  const timeval slice = TimeValue(kBlockingReceive);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof(slice));
  return channel;
}

SimChannel::~SimChannel() {
  if (fd_ >= 0) ::close(fd_);
}

SimChannel::SimChannel(SimChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      outgoing_(std::move(other.outgoing_)),
      incoming_(std::move(other.incoming_)) {}

SimChannel& SimChannel::operator=(SimChannel&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    outgoing_ = std::move(other.outgoing_);
    incoming_ = std::move(other.incoming_);
  }
  return *this;
}

void SimChannel::Shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

ChannelStatus SimChannel::Send(std::span<const uint8_t> frame, TransferDeadline& deadline) {
  while (!frame.empty()) {
    const ssize_t sent = ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      frame = frame.subspan(static_cast<size_t>(sent));
      deadline.Moved(static_cast<size_t>(sent), std::chrono::steady_clock::now());
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return ChannelStatus::Closed;
    // No room: the server may itself be waiting for room to send replies to requests already
    // sent, so what it sends is read while the request waits.
    pollfd entry{fd_, POLLOUT | POLLIN, 0};
    const int ready = ::poll(&entry, 1, PollTimeout(deadline.When()));
    if (ready < 0 && errno != EINTR) return ChannelStatus::Closed;
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline.When()) return ChannelStatus::TimedOut;
    if (ready > 0 && (entry.revents & POLLIN) != 0) {
      if (const ChannelStatus status = Fill(false, deadline); status == ChannelStatus::Closed) return status;
    }
  }
  return ChannelStatus::Ok;
}

ChannelStatus SimChannel::Fill(bool wait, TransferDeadline& deadline) {
  std::array<uint8_t, kReceiveChunk> chunk;
  for (;;) {
    // A caller that waits is mostly waiting for a reply the server has yet to send: a receive that
    // blocks waits for it in the same call. Near the deadline, a poll keeps the wait exact.
    const bool block = wait && deadline.When() - std::chrono::steady_clock::now() > kBlockingReceive;
    if (wait && !block && !WaitForInput(fd_, deadline.When())) return ChannelStatus::TimedOut;
    const ssize_t received = ::recv(fd_, chunk.data(), chunk.size(), block ? 0 : MSG_DONTWAIT);
    if (received > 0) {
      buffer_.Append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(received)));
      deadline.Moved(static_cast<size_t>(received), std::chrono::steady_clock::now());
      return ChannelStatus::Ok;
    }
    if (received == 0) return ChannelStatus::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ChannelStatus::Closed;
    if (!wait) return ChannelStatus::NoFrame;
  }
}

ChannelStatus SimChannel::TakeBuffered(Frame& frame) {
  switch (buffer_.Take(frame)) {
    case FrameBuffer::Next::Frame: return ChannelStatus::Ok;
    case FrameBuffer::Next::Oversize: return ChannelStatus::Broken;
    case FrameBuffer::Next::NeedMore: break;
  }
  return ChannelStatus::NoFrame;
}

ChannelStatus SimChannel::Next(Frame& frame, bool wait, TransferDeadline& deadline) {
  for (;;) {
    if (const ChannelStatus taken = TakeBuffered(frame); taken != ChannelStatus::NoFrame) return taken;
    if (const ChannelStatus status = Fill(wait, deadline); status != ChannelStatus::Ok) return status;
  }
}

ChannelStatus SimChannel::Receive(Frame& frame, Deadline deadline) {
  TransferDeadline fixed = TransferDeadline::Fixed(deadline);
  return Next(frame, true, fixed);
}

ChannelStatus SimChannel::Poll(Frame& frame) {
  TransferDeadline none = TransferDeadline::Fixed(Deadline{});
  return Next(frame, false, none);
}

ChannelStatus SimChannel::CallSeries(MessageType type, size_t count, const RequestEncoder& encode,
                                     const ReplyTaker& take, std::chrono::milliseconds wait,
                                     const std::function<bool(const Frame&)>& onOther) {
  const uint32_t replyType = ReplyType(type);
  TransferDeadline deadline = TransferDeadline::ForCall(wait, std::chrono::steady_clock::now());
  size_t sent = 0;
  size_t answered = 0;
  ChannelStatus sending = ChannelStatus::Ok;
  while (answered < count) {
    while (sending == ChannelStatus::Ok && sent < count && sent - answered < kCallsAhead) {
      encode(sent, outgoing_);
      sending = Send(outgoing_, deadline);
      if (sending == ChannelStatus::Ok) ++sent;
    }
    // Once a request could not go out, the replies that have come already are still taken.
    const ChannelStatus status = Next(incoming_, sending == ChannelStatus::Ok, deadline);
    if (status != ChannelStatus::Ok) return sending == ChannelStatus::Ok ? status : sending;
    if (incoming_.type == replyType) {
      if (!take(answered, incoming_)) return ChannelStatus::Broken;
      ++answered;
    } else if (!onOther(incoming_)) {
      return ChannelStatus::Broken;
    }
  }
  return ChannelStatus::Ok;
}

}  // namespace velkaro::opc::sim
