#include "opc/sim/sim_frame_buffer.h"

#include "opc/sim/sim_protocol.h"

namespace velkaro::opc::sim {

void FrameBuffer::Append(std::span<const uint8_t> bytes) {
  // Taken bytes are dropped only once they outweigh the rest, so each byte is moved at most once
  // on average however the stream is cut.
  if (start_ > 0 && start_ >= bytes_.size() - start_) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

FrameBuffer::Next FrameBuffer::Take(Frame& frame) {
  if (oversize_) return Next::Oversize;
  if (Pending() < kHeaderLength) return Next::NeedMore;
  const std::span<const uint8_t, kHeaderLength> headerBytes(bytes_.data() + start_, kHeaderLength);
  const std::optional<FrameHeader> header = DecodeHeader(headerBytes);
  if (!header) {
    oversize_ = true;
    return Next::Oversize;
  }
  if (Pending() - kHeaderLength < header->bodyLength) return Next::NeedMore;
  const auto body = bytes_.begin() + static_cast<std::ptrdiff_t>(start_ + kHeaderLength);
  frame.type = header->type;
  frame.body.assign(body, body + header->bodyLength);
  start_ += kHeaderLength + header->bodyLength;
  return Next::Frame;
}

}  // namespace velkaro::opc::sim
