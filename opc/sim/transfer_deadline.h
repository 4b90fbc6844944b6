// The deadline of a wait on the simulator socket.
//
// A fixed deadline stays where it was set. A call's deadline moves with the bytes the call moves
// (its request sent, its reply and any notifications ahead of the reply received): the call fails
// once `wait` passes without a byte moving, so a reply queued behind a large notification is still
// waited for while that notification streams in. A total bound of its own keeps a server that
// trickles bytes from holding the caller for ever: the call ends at the latest `wait` after its
// start plus the time the bytes moved so far take at kSlowestServerBytesPerSecond. A server that
// moves bytes no faster than that gets no more than `wait`, as if it were silent.
//
// Pure arithmetic on the time points it is given; one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velkaro::opc::sim {

using Deadline = std::chrono::steady_clock::time_point;

// The slowest stream a live simulator is expected to deliver: a 10.8 MB notification of 300,000
// items earns a call 10.8 s beyond its wait.
inline constexpr uint64_t kSlowestServerBytesPerSecond = 1'000'000;

class TransferDeadline {
 public:
  static TransferDeadline Fixed(Deadline deadline) { return TransferDeadline(deadline); }
  static TransferDeadline ForCall(std::chrono::milliseconds wait, Deadline start);

  // Bytes moved at `now`; a fixed deadline ignores them.
  void Moved(size_t bytes, Deadline now);
  Deadline When() const { return when_; }

 private:
  explicit TransferDeadline(Deadline fixed) : when_(fixed) {}

  bool moves_ = false;
  std::chrono::milliseconds wait_{};
  Deadline start_{};
  uint64_t bytes_ = 0;
  Deadline when_;
};

}  // namespace velkaro::opc::sim
