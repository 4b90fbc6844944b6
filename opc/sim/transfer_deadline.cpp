/*
 * Builds a call's moving deadline and advances it as bytes move; a fixed deadline ignores Moved.
 */
#include "opc/sim/transfer_deadline.h"

#include <algorithm>

namespace velkaro::opc::sim {

TransferDeadline TransferDeadline::ForCall(std::chrono::milliseconds wait, Deadline start) {
  TransferDeadline deadline(start + wait);
  deadline.moves_ = true;
  deadline.wait_ = wait;
  deadline.start_ = start;
  return deadline;
}

void TransferDeadline::Moved(size_t bytes, Deadline now) {
  if (!moves_) return;
  bytes_ += bytes;
  // With kSlowestServerBytesPerSecond at 1,000,000, 2,500,000 bytes earn 2.5 s. Multiplying before
  // dividing keeps small counts from rounding to zero.
  const std::chrono::microseconds earned(bytes_ * 1'000'000 / kSlowestServerBytesPerSecond);
  when_ = std::min(now + wait_, start_ + wait_ + earned);
}

}  // namespace velkaro::opc::sim
