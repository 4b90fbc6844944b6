// Reassembles simulator-protocol frames (sim_protocol.h) from the bytes of a stream socket.
//
// Bytes go in as they arrive, in pieces of any size; whole frames come out in order. A header that
// announces a body over kMaxBodyLength makes the buffer bad for good: the stream cannot be
// resynchronised, so its owner drops the connection. One thread uses a buffer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velkaro::opc::sim {

struct Frame {
  uint32_t type = 0;
  std::vector<uint8_t> body;
};

class FrameBuffer {
 public:
  enum class [[nodiscard]] Next { Frame, NeedMore, Oversize };

  void Append(std::span<const uint8_t> bytes);
  // Takes the next whole frame into frame (Next::Frame), or tells that more bytes are needed or
  // that the stream announced an oversize body.
  Next Take(Frame& frame);
  // Bytes received but not yet taken as frames.
  size_t Pending() const { return bytes_.size() - start_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;  // bytes before start_ were taken already
  bool oversize_ = false;
};

}  // namespace velkaro::opc::sim
