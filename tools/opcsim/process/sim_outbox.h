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
#include <utility>
#include <vector>

namespace velkaro::opcsim::process {

class Outbox {
 public:
  explicit Outbox(int fd) : fd_(fd) {}
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  int fd() const { return fd_; }
  void Queue(std::vector<uint8_t> frame);
  // A buffer for the next frame: the one the latest frame written whole left behind, if any, so a
  // steady flow of frames reuses memory instead of asking for it afresh for each one.
  std::vector<uint8_t> SpareBuffer() { return std::exchange(spare_, {}); }
  // Writes what the socket takes now; false on a socket error (the peer is gone).
  [[nodiscard]] bool Flush();
  // Bytes queued and not yet written.
  size_t Pending() const { return pending_; }
  void Close();

 private:
  int fd_;
  std::deque<std::vector<uint8_t>> frames_;
  size_t sentOfFront_ = 0;  // bytes of frames_.front() already written
  size_t pending_ = 0;
  std::vector<uint8_t> spare_;
};

}  // namespace velkaro::opcsim::process
