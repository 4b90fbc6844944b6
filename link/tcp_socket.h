// A thin blocking TCP socket over the system's sockets (BSD sockets, Winsock 2 on Windows), with
// every wait bounded.
//
// Each operation waits for the socket at most `wait` at a time: a wait that expires ends the
// operation with TimedOut; any progress (a connection made, bytes sent or received) starts the
// next wait afresh. A deadline (SetDeadline) bounds every operation as a whole besides: once it
// passes, the operation ends with DeadlinePassed however steadily bytes still trickle. Outcomes
// tell an orderly close by the peer (ClosedByPeer) apart from the socket errors (everything
// else but Ok), which the peer link treats alike.
//
// Host names are resolved for IPv4 only, since the peer listens on IPv4; resolving a name is
// bounded by the system resolver's own time-outs, not by `wait`.
//
// Ownership and threads: a TcpSocket owns its descriptor and closes it on destruction; it is
// movable, not copyable. One thread uses a socket at a time, except ShutdownBoth, which another
// thread may call to wake a blocked operation (the caller keeps the socket alive meanwhile).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"

namespace velkaro {

enum class [[nodiscard]] IoOutcome : uint8_t {
  Ok,
  ClosedByPeer,  // the peer ended the connection in order before the operation completed
  Refused,
  Unreachable,
  HostNotFound,
  Reset,
  TimedOut,
  DeadlinePassed,  // the socket's deadline passed before the operation completed
  TooLong,  // a line or an answer over its limit
  OtherError,
};

// True for every failure except an orderly close by the peer.
constexpr bool IsSocketError(IoOutcome outcome) {
  return outcome != IoOutcome::Ok && outcome != IoOutcome::ClosedByPeer;
}

// A short English name of the outcome, for failure texts and test messages.
std::string_view OutcomeName(IoOutcome outcome);

// An IPv4 address, in network byte order.
using Ipv4Address = uint32_t;

class TcpSocket {
 public:
  // Longest line ReadLine accepts, without its line end.
  static constexpr size_t kMaxLineLength = 16384;
  // ReadToEnd receives into at most this much room beyond the bytes it holds: a buffer whose
  // capacity is the whole answer plus kReceiveChunk never grows while the answer arrives.
  static constexpr size_t kReceiveChunk = 256 * 1024;

  TcpSocket() = default;
  // The system's handle of a socket: a descriptor, or a Winsock SOCKET; -1 for none.
  using Handle = std::intptr_t;

  // Takes ownership of a connected socket and switches it to non-blocking mode.
  explicit TcpSocket(Handle fd);
  // Takes ownership of a socket a listener accepted in non-blocking mode from peer, so that
  // neither the mode nor the peer's address costs another system call.
  static TcpSocket Accepted(Handle fd, Ipv4Address peer);
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to host (a name or a dotted IPv4 address) and port, trying each address the name
  // resolves to. With a non-empty localAddress (dotted IPv4) the socket is bound to it first.
  // Closes a connection this socket already held.
  IoOutcome Connect(const std::string& host, uint16_t port, std::chrono::milliseconds wait,
                    const std::string& localAddress = {});
  // The same with the addresses already resolved (ResolveIPv4Addresses), trying each in turn;
  // HostNotFound when there are none.
  IoOutcome Connect(std::span<const Ipv4Address> addresses, uint16_t port, std::chrono::milliseconds wait,
                    const std::string& localAddress = {});

  // Every later operation ends by until at the latest, with DeadlinePassed; time_point::max()
  // (the state after construction, Connect and Close) sets no deadline.
  void SetDeadline(std::chrono::steady_clock::time_point until) { deadline_ = until; }
  // Sets the deadline `length` from now.
  void SetDeadlineIn(std::chrono::milliseconds length) { SetDeadline(std::chrono::steady_clock::now() + length); }

  bool IsOpen() const { return fd_ >= 0; }
  Handle Fd() const { return fd_; }

  IoOutcome SendAll(std::span<const uint8_t> bytes, std::chrono::milliseconds wait);
  IoOutcome SendAll(std::string_view text, std::chrono::milliseconds wait);
  // SendAll for the last bytes of the connection, which the caller closes next: where the system
  // allows, they leave together with the close, so that the peer reads them and the end at once.
  IoOutcome SendLast(std::span<const uint8_t> bytes, std::chrono::milliseconds wait);

  // Reads the bytes up to the next LF into line, dropping the LF and one CR directly before it.
  // A line over kMaxLineLength characters gives TooLong.
  IoOutcome ReadLine(std::string& line, std::chrono::milliseconds wait);
  // Reads exactly bytes.size() bytes.
  IoOutcome ReadExact(std::span<uint8_t> bytes, std::chrono::milliseconds wait);
  // Appends every byte until the peer closes (then Ok) to bytes; more than maxBytes in all gives
  // TooLong. Reuses the capacity bytes already has.
  IoOutcome ReadToEnd(ByteBuffer& bytes, size_t maxBytes, std::chrono::milliseconds wait);

  // Ends both directions at once, waking any operation blocked on this socket; safe from another
  // thread while the socket is in use.
  void ShutdownBoth();
  // For the side that answers and then closes. A close with received bytes unread resets the
  // connection, and the reset takes the answer just sent with it. When the peer may have sent
  // bytes that were never read (some wait in this socket's buffer, or the last receive filled
  // all the room it offered), this ends the sending side, so that the answer and its end leave
  // at once, then reads and drops what arrives until the peer closes, at most maxBytes and for at
  // most `wait` (and not past the deadline). Otherwise it does nothing and costs no system call.
  void DiscardUnreadInput(size_t maxBytes, std::chrono::milliseconds wait);
  // Closes the descriptor; the peer sees an orderly close once sent bytes are delivered.
  void Close();
  // Closes so that the peer sees a reset instead of an orderly close.
  void Abort();

  // The peer's dotted IPv4 address, or "" when it cannot be read.
  std::string PeerAddress() const;
  // The local port, or 0 when it cannot be read.
  uint16_t LocalPort() const;

 private:
  // Waits until the descriptor is ready for events; Ok, TimedOut, DeadlinePassed or a socket error.
  IoOutcome WaitFor(short events, std::chrono::milliseconds wait) const;
  IoOutcome Send(std::span<const uint8_t> bytes, std::chrono::milliseconds wait, bool tail);
  // Receives at most capacity bytes into data; Ok with received > 0, ClosedByPeer, or an error.
  IoOutcome ReceiveSome(uint8_t* data, size_t capacity, size_t& received, std::chrono::milliseconds wait);
  IoOutcome ConnectTo(Ipv4Address address, uint16_t port, std::chrono::milliseconds wait,
                      const std::string& localAddress);

  Handle fd_ = -1;
  std::optional<Ipv4Address> peer_;  // known from the accept, else read when asked for
  // Set by ShutdownBoth, for the systems whose waits a shutdown does not end.
  std::atomic<bool> shutDown_{false};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  // Bytes received beyond what a read asked for, consumed first by the next read.
  ByteBuffer buffered_;
  size_t bufferedStart_ = 0;
  // This side has just connected or sent, so the peer has yet to answer: the next receive waits
  // for input before it asks for any, since asking now would only cost a system call.
  bool answerAwaited_ = false;
  // The last receive filled all the room it offered: the peer may have sent more.
  bool receiveFilled_ = false;
};

// The outcome that an error code of a socket call (errno, or WSAGetLastError on Windows) stands for.
IoOutcome OutcomeFromSocketError(int error);

// The IPv4 addresses host (a name or a dotted address) stands for; empty when it cannot be
// resolved. Blocks for as long as the system resolver takes.
std::vector<Ipv4Address> ResolveIPv4Addresses(const std::string& host);
// The same addresses as dotted text.
std::vector<std::string> ResolveIPv4(const std::string& host);

}  // namespace velkaro
