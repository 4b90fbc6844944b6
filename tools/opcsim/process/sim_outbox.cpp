/*
 * Keeps one connection's outgoing frames in order and writes them with non-blocking sends. A
 * partly sent front frame is resumed, and whole ones are recycled as spare buffers.
 */
#include "tools/opcsim/process/sim_outbox.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velkaro::opcsim::process {

Outbox::~Outbox() { Close(); }

// Queued frames are dropped unsent, and with fd_ at -1 later Queue calls do nothing.
void Outbox::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  frames_.clear();
  pending_ = 0;
  sentOfFront_ = 0;
}

void Outbox::Queue(std::vector<uint8_t> frame) {
  if (fd_ < 0 || frame.empty()) return;
  pending_ += frame.size();
  frames_.push_back(std::move(frame));
}

bool Outbox::Flush() {
  while (!frames_.empty()) {
    const std::vector<uint8_t>& front = frames_.front();
    const ssize_t sent =
        ::send(fd_, front.data() + sentOfFront_, front.size() - sentOfFront_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    sentOfFront_ += static_cast<size_t>(sent);
    // For example, if send takes 60 bytes of a 100-byte frame, sentOfFront_ becomes 60 and 40 stay
    // pending; the next send starts at byte 60.
    pending_ -= static_cast<size_t>(sent);
    if (sentOfFront_ == front.size()) {
      spare_ = std::move(frames_.front());
      frames_.pop_front();
      sentOfFront_ = 0;
    }
  }
  return true;
}

}  // namespace velkaro::opcsim::process
