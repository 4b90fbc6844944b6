// The sending side of one simulator connection: frames queued in order and written as the socket
// takes them, without ever blocking.
//
// Ownership: owns the connection's descriptor and closes it on Close or destruction. Shared
// between the peer and the sinks and watcher it registered with the engine, which may outlive the
// peer for a moment; frames queued after Close are dropped. Single-threaded: the simulator's
// main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace velkaro::opcsim {

class Outbox {
 public:
  explicit Outbox(int fd) : fd_(fd) {}
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  int fd() const { return fd_; }
  void Queue(std::vector<uint8_t> frame);
  // Writes what the socket takes now; false on a socket error (the peer is gone).
  bool Flush();
  // Bytes queued and not yet written.
  size_t Pending() const { return pending_; }
  void Close();

 private:
  int fd_;
  std::deque<std::vector<uint8_t>> frames_;
  size_t sentOfFront_ = 0;  // bytes of frames_.front() already written
  size_t pending_ = 0;
};

}  // namespace velkaro::opcsim
