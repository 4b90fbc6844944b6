// The system's socket calls under one set of names for the socket and the listener: BSD sockets
// on Linux, Winsock 2 on Windows. Only link/ includes this header.
//
// Every socket is non-blocking and is not inherited by child processes. Errors are the
// platform's codes (errno, or WSAGetLastError on Windows), read with LastError right after the
// failing call and understood by the predicates below and by OutcomeFromSocketError.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velkaro::socket_api {

#ifdef _WIN32

using Handle = SOCKET;
using Length = int;
inline const Handle kNone = INVALID_SOCKET;
constexpr int kShutdownBoth = SD_BOTH;
constexpr int kShutdownSend = SD_SEND;
// A shutdown from another thread does not end a poll that is waiting on the socket.
constexpr bool kShutdownWakesPoll = false;
// Nor does it end an accept or a poll waiting on a listener (under Wine): threads wait for
// connections in WSAPoll on the listener and on a Wakeup, so every waiting thread sees each
// connection and all but one find nothing to accept.
constexpr bool kShutdownWakesAccept = false;

// Winsock is started once for the process, before the first socket or name look-up.
inline void Start() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

inline int LastError() { return WSAGetLastError(); }
inline bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
inline bool ConnectPending(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
inline bool Interrupted(int error) { return error == WSAEINTR; }
// A connection that went away before it was taken: wait for the next.
inline bool AcceptRetry(int error) { return error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR; }

inline void SetNonBlocking(Handle socket) {
  u_long one = 1;
  ioctlsocket(socket, FIONBIO, &one);
}

inline Handle OpenStream() {
  Start();
  const Handle socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket != kNone) SetNonBlocking(socket);
  return socket;
}

// A non-blocking socket, since the threads wait for connections in WSAPoll.
inline Handle OpenListener() { return OpenStream(); }

// A non-blocking socket for the next pending connection, and the peer's address.
inline Handle AcceptFrom(Handle listener, sockaddr_in& peer) {
  Length length = sizeof peer;
  const Handle accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
  if (accepted != kNone) {
    SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
    SetNonBlocking(accepted);
  }
  return accepted;
}

// Windows' SO_REUSEADDR would let another program take the port over; a restarted listener
// needs no option there to bind again while old connections linger.
inline void AllowQuickRebind(Handle socket) {
  const BOOL one = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
}

// The error of a failed bind: a port held by another socket refuses an exclusive bind with
// WSAEACCES, which says "in use" here.
inline int BindError() {
  const int error = LastError();
  return error == WSAEACCES ? WSAEADDRINUSE : error;
}

inline int CloseSocket(Handle socket) { return closesocket(socket); }
inline int Poll(pollfd* entries, size_t count, int timeoutMs) {
  return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}
// Winsock has no way to send a connection's last bytes together with its close: `tail` changes
// nothing.
inline int Send(Handle socket, const uint8_t* data, size_t size, bool /*tail*/) {
  return ::send(socket, reinterpret_cast<const char*>(data), static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
}
inline int Receive(Handle socket, uint8_t* data, size_t size) {
  return ::recv(socket, reinterpret_cast<char*>(data), static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
}
template <typename T>
int SetOption(Handle socket, int level, int name, const T& value) {
  return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
int GetOption(Handle socket, int level, int name, T& value) {
  Length length = sizeof value;
  return getsockopt(socket, level, name, reinterpret_cast<char*>(&value), &length);
}

// A socket that poll sees readable from the first Signal on: a datagram socket on the loopback
// address connected to itself, since WSAPoll watches sockets only. Any thread may Signal.
class Wakeup {
 public:
  Wakeup() = default;
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  ~Wakeup() { Close(); }

  bool Open() {
    Close();
    Start();
    socket_ = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket_ == kNone) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      Close();
      return false;
    }
    SetNonBlocking(socket_);
    return true;
  }
  Handle PollHandle() const { return socket_; }
  void Signal() {
    if (socket_ != kNone) ::send(socket_, "w", 1, 0);
  }
  void Close() {
    if (socket_ != kNone) closesocket(socket_);
    socket_ = kNone;
  }

 private:
  Handle socket_ = INVALID_SOCKET;
};


#else

using Handle = int;
using Length = socklen_t;
constexpr Handle kNone = -1;
constexpr int kShutdownBoth = SHUT_RDWR;
constexpr int kShutdownSend = SHUT_WR;
constexpr bool kShutdownWakesPoll = true;
// Threads wait for connections in a blocking accept on the listener: each connection wakes one
// of them, and a shutdown of the listener wakes them all.
constexpr bool kShutdownWakesAccept = true;

inline void Start() {}
inline int LastError() { return errno; }
inline bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
inline bool ConnectPending(int error) { return error == EINPROGRESS; }
inline bool Interrupted(int error) { return error == EINTR; }
inline bool AcceptRetry(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EPROTO;
}

// One call, where reading the flags and writing them back takes two.
inline void SetNonBlocking(Handle socket) {
  int one = 1;
  ::ioctl(socket, FIONBIO, &one);
}
inline Handle OpenStream() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }
// A blocking socket, for the threads waiting in accept.
inline Handle OpenListener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
// A non-blocking socket for the next pending connection, and the peer's address.
inline Handle AcceptFrom(Handle listener, sockaddr_in& peer) {
  Length length = sizeof peer;
  return ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
}
// Lets a restarted listener bind its port again while old connections linger.
inline void AllowQuickRebind(Handle socket) {
  const int one = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}
inline int BindError() { return errno; }
inline int CloseSocket(Handle socket) { return ::close(socket); }
inline int Poll(pollfd* entries, size_t count, int timeoutMs) { return ::poll(entries, count, timeoutMs); }
// With `tail`, the connection's last bytes, which the caller closes next: a partial segment is
// held back (MSG_MORE) until the close, and leaves with it, in one segment.
inline ssize_t Send(Handle socket, const uint8_t* data, size_t size, bool tail) {
  return ::send(socket, data, size, MSG_NOSIGNAL | (tail ? MSG_MORE : 0));
}
inline ssize_t Receive(Handle socket, uint8_t* data, size_t size) { return ::recv(socket, data, size, 0); }
template <typename T>
int SetOption(Handle socket, int level, int name, const T& value) {
  return ::setsockopt(socket, level, name, &value, sizeof value);
}
template <typename T>
int GetOption(Handle socket, int level, int name, T& value) {
  Length length = sizeof value;
  return ::getsockopt(socket, level, name, &value, &length);
}

// A pipe whose read end poll sees readable from the first Signal on. Any thread may Signal.
class Wakeup {
 public:
  Wakeup() = default;
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  ~Wakeup() { Close(); }

  bool Open() {
    Close();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_ = ends[0];
    write_ = ends[1];
    return true;
  }
  Handle PollHandle() const { return read_; }
  void Signal() {
    const char byte = 1;
    if (write_ < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(write_, &byte, 1);
  }
  void Close() {
    for (int* end : {&read_, &write_}) {
      if (*end >= 0) ::close(*end);
      *end = -1;
    }
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

#endif

}  // namespace velkaro::socket_api
