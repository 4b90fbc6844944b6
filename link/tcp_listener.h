// A TCP listener on all local IPv4 addresses whose blocking Accept another thread can end.
//
// Threads: Listen and Close run on the owner's thread while no Accept is running; Accept may run
// on several threads at once, each connection going to one of them; Wake may be called from any
// thread. Failures are returned, never thrown.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/status.h"
#include "link/tcp_socket.h"

namespace velkaro {

namespace socket_api {
class Wakeup;
}

class TcpListener {
 public:
  enum class [[nodiscard]] AcceptResult { Accepted, Woken, Failed };

  TcpListener();
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on port (0: a free port the system picks); a failure carries the system's reason.
  Status Listen(uint16_t port);
  bool IsListening() const { return socket_ != -1; }
  // The port listened on, or 0.
  uint16_t Port() const { return port_; }

  // Waits for the next connection and hands it over in connection (non-blocking, close-on-exec).
  // Returns Woken once Wake was called; Failed after a failure of the system, having paused
  // briefly so that a caller retrying in a loop does not spin.
  AcceptResult Accept(TcpSocket& connection);
  // Makes the running Accept and every later one return Woken until the next Listen.
  void Wake();
  // Stops listening. No Accept may be running.
  void Close();

 private:
  TcpSocket::Handle socket_ = -1;
  std::atomic<bool> woken_{false};
  // Ends the waits of the systems where shutting the listener down does not, and the pause
  // after a failure everywhere.
  std::unique_ptr<socket_api::Wakeup> wakeup_;
  uint16_t port_ = 0;
};

}  // namespace velkaro
