// The client end of a connection to the simulated OPC server: framed messages over a
// Unix-domain stream socket, with every wait bounded by a deadline (transfer_deadline.h).
//
// Used by the gateway's OPC client (sim_client.h) and by the simulator's control commands. A
// failure of any kind (the server closed the connection, the deadline passed, the stream broke
// the protocol) leaves the channel unusable: its owner drops it and reports the server as gone.
//
// Ownership and threads: a SimChannel owns its descriptor and closes it on destruction; it is
// movable, not copyable, and used by one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "opc/sim/sim_frame_buffer.h"
#include "opc/sim/sim_protocol.h"
#include "opc/sim/transfer_deadline.h"

namespace velkaro::opc::sim {

enum class [[nodiscard]] ChannelStatus {
  Ok,
  NoFrame,   // Poll only: no whole frame has arrived yet
  Closed,    // the server ended the connection, or a socket error
  TimedOut,  // the deadline passed first
  Broken,    // the stream broke the protocol (oversize header, undecodable or unexpected reply)
};

class SimChannel {
 public:
  // Connects to the server listening on the socket at path; none when no server listens there
  // (no such file, nobody accepting, not a socket) or when the listening process belongs to
  // another user (not root). Waits at most `wait` for the server to accept.
  static std::optional<SimChannel> Connect(const std::filesystem::path& path, std::chrono::milliseconds wait);

  ~SimChannel();
  SimChannel(SimChannel&& other) noexcept;
  SimChannel& operator=(SimChannel&& other) noexcept;
  SimChannel(const SimChannel&) = delete;
  SimChannel& operator=(const SimChannel&) = delete;

  // The descriptor, for watching it for input; the channel keeps owning it.
  int fd() const { return fd_; }

  // Waits for the next whole frame.
  ChannelStatus Receive(Frame& frame, Deadline deadline);
  // Takes the next whole frame among the bytes that have arrived, without waiting.
  ChannelStatus Poll(Frame& frame);
  // Takes the next whole frame among the bytes already read from the socket, without reading it.
  ChannelStatus TakeBuffered(Frame& frame);

  // Builds the i-th request frame of a series into the buffer it is given, whose capacity it may reuse.
  using RequestEncoder = std::function<void(size_t i, std::vector<uint8_t>& frame)>;
  // Takes the i-th reply of a series; false when its body does not decode (then Broken).
  using ReplyTaker = std::function<bool(size_t i, const Frame& reply)>;

  // Sends request and waits for its reply, handing every other frame that arrives first to
  // onOther, which returns false for a frame that has no business there (then Broken). The frames
  // are read into one buffer the channel keeps, so onOther copies what it keeps of them. The call
  // times out once `wait` passes without a byte moving, or at its total bound (TransferDeadline).
  template <class Request, class Reply>
  ChannelStatus Call(MessageType type, const Request& request, Reply& reply, std::chrono::milliseconds wait,
                     const std::function<bool(const Frame&)>& onOther) {
    const auto encode = [&](size_t, std::vector<uint8_t>& frame) {
      frame = EncodeFrame(static_cast<uint32_t>(type), request, std::move(frame));
    };
    const auto take = [&](size_t, const Frame& frame) { return DecodeBody(frame.body, reply); };
    return CallSeries(type, 1, encode, take, wait, onOther);
  }

  // Makes `count` calls of one type in order, as Call would one after the other, except that up to
  // kCallsAhead requests go out ahead of the reply awaited: the server finds the next request
  // waiting when it has answered one, so a series costs the work on both sides and not a round
  // trip per call. The deadline moves with the bytes of the whole series. While a request waits
  // for room in the socket, the replies and notices that arrive are read, so neither side can
  // block the other. On a failure, the replies that came before it are still taken; the calls after
  // them have none.
  ChannelStatus CallSeries(MessageType type, size_t count, const RequestEncoder& encode, const ReplyTaker& take,
                           std::chrono::milliseconds wait, const std::function<bool(const Frame&)>& onOther);

  static constexpr size_t kCallsAhead = 32;

  // Ends both directions at once; the server sees the connection close.
  void Shutdown();

 private:
  explicit SimChannel(int fd) : fd_(fd) {}
  // Sends the whole frame, reading what arrives meanwhile whenever the socket has no room.
  ChannelStatus Send(std::span<const uint8_t> frame, TransferDeadline& deadline);
  ChannelStatus Next(Frame& frame, bool wait, TransferDeadline& deadline);
  // Reads what the socket holds now into buffer_; when asked to wait, waits for input until
  // deadline first.
  ChannelStatus Fill(bool wait, TransferDeadline& deadline);

  int fd_ = -1;
  FrameBuffer buffer_;
  // The frames of the current call; they keep their capacity from call to call, so a large
  // request, reply or notification costs no fresh memory (and no page faults) each time.
  std::vector<uint8_t> outgoing_;
  Frame incoming_;
};

// True when the process at the other end of the Unix socket fd runs as this process's user or as
// root: the simulator and its clients talk only to their own user's processes.
bool IsTrustedPeer(int fd);

// Milliseconds left until deadline, rounded up, for poll(); 0 once it has passed. A deadline more
// than an hour away (Deadline::max() included) gives an hour: callers poll again until it passes.
int PollTimeout(Deadline deadline);

}  // namespace velkaro::opc::sim
