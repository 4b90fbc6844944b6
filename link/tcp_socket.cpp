/*
 * Wraps a non-blocking IPv4 TCP socket whose blocking-style calls wait in poll, bounded by each
 * call's wait and an optional overall deadline. Connect resolves a host and tries its addresses in
 * turn. All reads share one buffer, buffered_ from bufferedStart_ on: ReadLine fills it, and
 * ReadExact and ReadToEnd drain it first, so these calls may be mixed on one connection. Every
 * receive goes through ReceiveSome and every wait through WaitFor; answerAwaited_, set by a
 * connect or a send, makes the next receive poll before reading. ShutdownBoth sets an atomic flag
 * that WaitFor checks between its slices.
 */
#include "link/tcp_socket.h"

#include <algorithm>
#include <utility>

#include "link/socket_api.h"

namespace velkaro {
namespace {

using std::chrono::milliseconds;
namespace api = socket_api;

api::Handle Native(TcpSocket::Handle handle) { return static_cast<api::Handle>(handle); }

// Where a shutdown from another thread does not end a wait, waits last at most this long each,
// so that ShutdownBoth is seen within it.
constexpr int kShutdownCheckMs = 50;

// The room ReadToEnd offers its first receive.
constexpr size_t kFirstReceiveRoom = 4096;

// Clamps to 0..one day in milliseconds so the count fits poll's int timeout; a negative remainder
// becomes 0, a check without waiting.
int PollTimeout(milliseconds wait) {
  return static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 24 * 3600 * 1000));
}

}  // namespace

std::string_view OutcomeName(IoOutcome outcome) {
  switch (outcome) {
    case IoOutcome::Ok: return "ok";
    case IoOutcome::ClosedByPeer: return "closed by the peer";
    case IoOutcome::Refused: return "connection refused";
    case IoOutcome::Unreachable: return "host unreachable";
    case IoOutcome::HostNotFound: return "host not found";
    case IoOutcome::Reset: return "connection reset";
    case IoOutcome::TimedOut: return "timed out";
    case IoOutcome::DeadlinePassed: return "deadline passed";
    case IoOutcome::TooLong: return "over the length limit";
    case IoOutcome::OtherError: return "socket error";
  }
  // Reached only for a value outside the listed enumerators.
  return "socket error";
}

// Codes not listed, including those the rest of this file already handles such as would-block and
// interruption, become OtherError.
IoOutcome OutcomeFromSocketError(int error) {
  switch (error) {
#ifdef _WIN32
    case WSAECONNREFUSED: return IoOutcome::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN: return IoOutcome::Unreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED: return IoOutcome::Reset;
    // The socket was shut down by ShutdownBoth: an orderly end, as Linux's receive sees it.
    case WSAESHUTDOWN: return IoOutcome::ClosedByPeer;
    case WSAETIMEDOUT: return IoOutcome::TimedOut;
#else
    case ECONNREFUSED: return IoOutcome::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return IoOutcome::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return IoOutcome::Reset;
    case ETIMEDOUT: return IoOutcome::TimedOut;
#endif
    default: return IoOutcome::OtherError;
  }
}

// Addresses come in resolver order, kept in network byte order as sin_addr holds them. A failed
// look-up gives an empty list, which Connect reports as HostNotFound. Start brings Winsock up
// before getaddrinfo on Windows.
std::vector<Ipv4Address> ResolveIPv4Addresses(const std::string& host) {
  api::Start();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<Ipv4Address> addresses;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::vector<std::string> ResolveIPv4(const std::string& host) {
  std::vector<std::string> texts;
  for (const Ipv4Address address : ResolveIPv4Addresses(host)) {
    in_addr native{};
    native.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    // An address inet_ntop cannot format is skipped, so the list may be shorter than the resolved
    // one.
    if (::inet_ntop(AF_INET, &native, text, sizeof text) != nullptr) texts.emplace_back(text);
  }
  return texts;
}

// Every wait goes through poll, so the wrapped descriptor is made non-blocking; a negative handle
// leaves an empty socket.
TcpSocket::TcpSocket(Handle fd) : fd_(fd) {
  if (fd_ >= 0) api::SetNonBlocking(Native(fd_));
}

// AcceptFrom already made the handle non-blocking, so no ioctl here. Storing the peer lets
// PeerAddress skip getpeername.
TcpSocket TcpSocket::Accepted(Handle fd, Ipv4Address peer) {
  TcpSocket socket;
  socket.fd_ = fd;
  socket.peer_ = peer;
  return socket;
}

TcpSocket::~TcpSocket() { Close(); }

// The moved-from socket ends as after Close, handle -1 and no deadline, so its destructor closes
// nothing.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      peer_(std::exchange(other.peer_, std::nullopt)),
      shutDown_(other.shutDown_.exchange(false)),
      deadline_(std::exchange(other.deadline_, std::chrono::steady_clock::time_point::max())),
      buffered_(std::move(other.buffered_)),
      bufferedStart_(std::exchange(other.bufferedStart_, 0)),
      answerAwaited_(std::exchange(other.answerAwaited_, false)),
      receiveFilled_(std::exchange(other.receiveFilled_, false)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    // Releases this socket's own handle first; the self check keeps a self-move from closing the
    // handle it would take.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    peer_ = std::exchange(other.peer_, std::nullopt);
    shutDown_ = other.shutDown_.exchange(false);
    deadline_ = std::exchange(other.deadline_, std::chrono::steady_clock::time_point::max());
    buffered_ = std::move(other.buffered_);
    bufferedStart_ = std::exchange(other.bufferedStart_, 0);
    answerAwaited_ = std::exchange(other.answerAwaited_, false);
    receiveFilled_ = std::exchange(other.receiveFilled_, false);
  }
  return *this;
}

IoOutcome TcpSocket::Connect(const std::string& host, uint16_t port, milliseconds wait,
                             const std::string& localAddress) {
  return Connect(ResolveIPv4Addresses(host), port, wait, localAddress);
}

// Stops at the first address that connects; otherwise the last address's outcome is returned.
// Example: the first address refuses and the second times out, giving TimedOut. An empty list
// gives HostNotFound.
IoOutcome TcpSocket::Connect(std::span<const Ipv4Address> addresses, uint16_t port, milliseconds wait,
                             const std::string& localAddress) {
  Close();
  IoOutcome outcome = IoOutcome::HostNotFound;
  for (const Ipv4Address address : addresses) {
    outcome = ConnectTo(address, port, wait, localAddress);
    if (outcome == IoOutcome::Ok) break;
  }
  return outcome;
}

IoOutcome TcpSocket::ConnectTo(Ipv4Address address, uint16_t port, milliseconds wait, const std::string& localAddress) {
  Close();
  const api::Handle opened = api::OpenStream();
  if (opened == api::kNone) return OutcomeFromSocketError(api::LastError());
  fd_ = static_cast<Handle>(opened);
  // An empty localAddress lets the system pick the source. One that does not parse, or a failed
  // bind, gives OtherError.
  if (!localAddress.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1 ||
        ::bind(opened, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      Close();
      return IoOutcome::OtherError;
    }
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  // A non-blocking connect normally reports pending. The wait for writability ends it, and
  // SO_ERROR then tells success from refusal. An immediate success skips both.
  if (::connect(opened, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    if (const int error = api::LastError(); !api::ConnectPending(error)) {
      Close();
      return OutcomeFromSocketError(error);
    }
    const IoOutcome ready = WaitFor(POLLOUT, wait);
    int error = 0;
    // If reading SO_ERROR itself fails, that call's error is used instead.
    if (ready == IoOutcome::Ok && api::GetOption(opened, SOL_SOCKET, SO_ERROR, error) != 0) error = api::LastError();
    if (ready != IoOutcome::Ok || error != 0) {
      Close();
      return ready != IoOutcome::Ok ? ready : OutcomeFromSocketError(error);
    }
  }
  answerAwaited_ = true;  // the peer speaks first
  return IoOutcome::Ok;
}

IoOutcome TcpSocket::SendAll(std::span<const uint8_t> bytes, milliseconds wait) { return Send(bytes, wait, false); }

// Loops until every byte is out, waiting up to wait whenever the send buffer is full; interrupted
// sends are retried. Setting answerAwaited_ makes the following receive poll for the reply first.
IoOutcome TcpSocket::Send(std::span<const uint8_t> bytes, milliseconds wait, bool tail) {
  if (fd_ < 0) return IoOutcome::OtherError;
  answerAwaited_ = true;
  while (!bytes.empty()) {
    const auto sent = api::Send(Native(fd_), bytes.data(), bytes.size(), tail);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<size_t>(sent));
      continue;
    }
    const int error = sent < 0 ? api::LastError() : 0;
    if (api::WouldBlock(error)) {
      if (const IoOutcome ready = WaitFor(POLLOUT, wait); ready != IoOutcome::Ok) return ready;
    } else if (sent < 0 && !api::Interrupted(error)) {
      return OutcomeFromSocketError(error);
    }
  }
  return IoOutcome::Ok;
}

IoOutcome TcpSocket::SendAll(std::string_view text, milliseconds wait) {
  return SendAll(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), wait);
}

IoOutcome TcpSocket::SendLast(std::span<const uint8_t> bytes, milliseconds wait) { return Send(bytes, wait, true); }

// Each round resumes the LF search where the last one stopped, so bytes are not scanned twice. It
// then receives up to 4096 more bytes behind what is held.
IoOutcome TcpSocket::ReadLine(std::string& line, milliseconds wait) {
  // The limit allows one CR before the LF beyond the longest line.
  constexpr size_t kMaxRaw = kMaxLineLength + 1;
  size_t searched = 0;
  for (;;) {
    const auto begin = buffered_.begin() + static_cast<std::ptrdiff_t>(bufferedStart_);
    const auto end = std::find(begin + static_cast<std::ptrdiff_t>(searched), buffered_.end(), uint8_t{'\n'});
    if (end != buffered_.end()) {
      size_t length = static_cast<size_t>(end - begin);
      // The read position moves past the LF even when the line is then rejected as too long, so
      // the next ReadLine starts after it.
      bufferedStart_ += length + 1;
      // Only one CR is dropped: "ab\r\r\n" yields "ab\r".
      if (length > 0 && *(begin + static_cast<std::ptrdiff_t>(length) - 1) == '\r') --length;
      if (length > kMaxLineLength) return IoOutcome::TooLong;
      line.assign(reinterpret_cast<const char*>(&*begin), length);
      return IoOutcome::Ok;
    }
    searched = buffered_.size() - bufferedStart_;
    // A line of kMaxLineLength bytes plus its CR, still awaiting the LF, is exactly kMaxRaw bytes
    // and keeps reading; one more byte without an LF fails.
    if (searched > kMaxRaw) return IoOutcome::TooLong;
    // Drops consumed bytes before growing, so buffered_ holds no lines already returned; searched
    // stays valid because it counts from begin.
    buffered_.erase(buffered_.begin(), begin);
    bufferedStart_ = 0;
    const size_t held = buffered_.size();
    buffered_.resize(held + 4096);
    size_t received = 0;
    const IoOutcome outcome = ReceiveSome(buffered_.data() + held, 4096, received, wait);
    buffered_.resize(held + received);
    // Bytes received before a failure stay buffered for a later read.
    if (outcome != IoOutcome::Ok) return outcome;
  }
}

// Uses buffered bytes first, then receives straight into the caller's span. On failure the span is
// partly filled and the count is not reported.
IoOutcome TcpSocket::ReadExact(std::span<uint8_t> bytes, milliseconds wait) {
  const size_t fromBuffer = std::min(bytes.size(), buffered_.size() - bufferedStart_);
  std::copy_n(buffered_.begin() + static_cast<std::ptrdiff_t>(bufferedStart_), fromBuffer, bytes.begin());
  bufferedStart_ += fromBuffer;
  for (size_t filled = fromBuffer; filled < bytes.size();) {
    size_t received = 0;
    const IoOutcome outcome = ReceiveSome(bytes.data() + filled, bytes.size() - filled, received, wait);
    if (outcome != IoOutcome::Ok) return outcome;
    filled += received;
  }
  return IoOutcome::Ok;
}

// Appends the buffered remainder, then everything until the peer closes, and reports that close as
// Ok. The size is checked before each receive, so the result may pass maxBytes by up to one
// receive before TooLong.
IoOutcome TcpSocket::ReadToEnd(ByteBuffer& bytes, size_t maxBytes, milliseconds wait) {
  bytes.insert(bytes.end(), buffered_.begin() + static_cast<std::ptrdiff_t>(bufferedStart_), buffered_.end());
  buffered_.clear();
  bufferedStart_ = 0;
  // The room offered to each receive, up to one chunk: the spare capacity of a reused buffer, or
  // else what the answer seems to need: a small one first (most answers are a few dozen bytes),
  // doubled after every receive that fills it, so that a short answer leaves a short buffer.
  size_t room = kFirstReceiveRoom;
  for (;;) {
    if (bytes.size() > maxBytes) return IoOutcome::TooLong;
    const size_t held = bytes.size();
    // Example: room 4096 filled completely becomes 8192, then 16384, up to kReceiveChunk. A reused
    // buffer with more spare capacity offers that spare at once, still capped at kReceiveChunk.
    const size_t offered = std::min(std::max(room, bytes.capacity() - held), kReceiveChunk);
    bytes.resize(held + offered);
    size_t received = 0;
    const IoOutcome outcome = ReceiveSome(bytes.data() + held, offered, received, wait);
    bytes.resize(held + received);
    if (received == offered) room = std::min(2 * offered, kReceiveChunk);
    if (outcome == IoOutcome::ClosedByPeer) return IoOutcome::Ok;
    if (outcome != IoOutcome::Ok) return outcome;
  }
}

void TcpSocket::ShutdownBoth() {
  // Set before the shutdown so a WaitFor ending a slice without events sees it and lets the next
  // call report the shutdown.
  shutDown_ = true;
  if (fd_ >= 0) ::shutdown(Native(fd_), api::kShutdownBoth);
}

void TcpSocket::DiscardUnreadInput(size_t maxBytes, milliseconds wait) {
  // Nothing buffered and a last receive that did not fill its room are taken to mean no more input
  // waits, so there is nothing to drain.
  if (fd_ < 0 || (bufferedStart_ == buffered_.size() && !receiveFilled_)) return;
  size_t discarded = buffered_.size() - bufferedStart_;
  buffered_.clear();
  bufferedStart_ = 0;
  ::shutdown(Native(fd_), api::kShutdownSend);
  const auto until = std::chrono::steady_clock::now() + wait;
  // Pulls the deadline in so the whole drain ends within wait; an earlier deadline is kept.
  if (until < deadline_) deadline_ = until;
  // The room of ReadLine's receives: what a client's surplus most often fits in.
  uint8_t chunk[4096];
  // Buffered bytes count too. Draining stops once more than maxBytes are dropped, or when the peer
  // closes, a wait runs out or an error occurs.
  while (discarded <= maxBytes) {
    size_t received = 0;
    if (ReceiveSome(chunk, sizeof chunk, received, wait) != IoOutcome::Ok) return;
    discarded += received;
  }
}

// Returns every field to its initial value, so the object can connect again.
void TcpSocket::Close() {
  if (fd_ >= 0) api::CloseSocket(Native(fd_));
  fd_ = -1;
  peer_.reset();
  shutDown_ = false;
  deadline_ = std::chrono::steady_clock::time_point::max();
  buffered_.clear();
  bufferedStart_ = 0;
  answerAwaited_ = false;
  receiveFilled_ = false;
}

void TcpSocket::Abort() {
  if (fd_ >= 0) {
    linger immediate{};
    immediate.l_onoff = 1;
    // Lingering on with a zero timeout makes the following close drop unsent data and reset the
    // connection instead of ending it in order.
    api::SetOption(Native(fd_), SOL_SOCKET, SO_LINGER, immediate);
  }
  Close();
}

// Prefers the address stored at accept and otherwise asks the system. It returns an empty string
// when neither is known.
std::string TcpSocket::PeerAddress() const {
  sockaddr_in address{};
  if (peer_) {
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = *peer_;
  } else {
    api::Length length = sizeof address;
    if (fd_ < 0 || ::getpeername(Native(fd_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  }
  char text[INET_ADDRSTRLEN] = {};
  if (address.sin_family != AF_INET || ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

uint16_t TcpSocket::LocalPort() const {
  sockaddr_in address{};
  api::Length length = sizeof address;
  // 0 when no socket is open or the system cannot tell.
  if (fd_ < 0 || ::getsockname(Native(fd_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// Example: wait 200 ms, no deadline, on Windows: four 50 ms polls without events, then TimedOut.
// With the deadline 30 ms away, polling ends there with DeadlinePassed.
IoOutcome TcpSocket::WaitFor(short events, milliseconds wait) const {
  const auto now = std::chrono::steady_clock::now();
  // The deadline ends the wait when it comes first; time_point::max() never does.
  const bool deadlineFirst = deadline_ - now <= wait;
  const auto until = deadlineFirst ? deadline_ : now + wait;
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(until - std::chrono::steady_clock::now());
    // With no deadline first, a zero or spent wait still polls once with timeout 0 before
    // reporting TimedOut.
    if (left <= milliseconds::zero() && deadlineFirst) return IoOutcome::DeadlinePassed;
    pollfd entry{Native(fd_), events, 0};
    const int timeout = PollTimeout(left);
    const int slice = api::kShutdownWakesPoll ? timeout : std::min(timeout, kShutdownCheckMs);
    const int ready = api::Poll(&entry, 1, slice);
    if (ready > 0) return IoOutcome::Ok;  // the next call on the socket reports any error
    if (ready == 0 && shutDown_) return IoOutcome::Ok;  // the next call reports the shutdown
    if (ready == 0 && slice < timeout) continue;
    if (ready == 0) return deadlineFirst ? IoOutcome::DeadlinePassed : IoOutcome::TimedOut;
    if (const int error = api::LastError(); !api::Interrupted(error)) return OutcomeFromSocketError(error);
  }
}

// Polls first only when an answer is awaited; otherwise it reads at once and waits only on
// would-block. receiveFilled_ records whether the read filled its whole room, which
// DiscardUnreadInput takes as a sign more input may wait.
IoOutcome TcpSocket::ReceiveSome(uint8_t* data, size_t capacity, size_t& received, milliseconds wait) {
  received = 0;
  if (fd_ < 0) return IoOutcome::OtherError;
  if (std::exchange(answerAwaited_, false)) {
    if (const IoOutcome ready = WaitFor(POLLIN, wait); ready != IoOutcome::Ok) return ready;
  }
  for (;;) {
    const auto got = api::Receive(Native(fd_), data, capacity);
    if (got > 0) {
      received = static_cast<size_t>(got);
      receiveFilled_ = received == capacity;
      return IoOutcome::Ok;
    }
    // A zero-byte receive is the peer's orderly close.
    if (got == 0) return IoOutcome::ClosedByPeer;
    if (const int error = api::LastError(); api::WouldBlock(error)) {
      if (const IoOutcome ready = WaitFor(POLLIN, wait); ready != IoOutcome::Ok) return ready;
    } else if (!api::Interrupted(error)) {
      return OutcomeFromSocketError(error);
    }
  }
}

}  // namespace velkaro
