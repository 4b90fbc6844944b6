// One OPC client session with the simulator process, as the gateway's main thread sees it: the
// synchronous request/reply calls and the data-change notifications that the server pushes.
//
// Calls. Call sends one request and blocks until its reply or the call's deadline, which moves
// with the bytes that arrive (transfer_deadline.h); CallSeries makes several calls of one type with
// their requests sent ahead of the replies. The session ends for good at the first call that
// fails to get its reply (the server closed the connection, broke the protocol or did not answer
// in time): that call and every later one return RPC_E_DISCONNECTED at once, without touching the
// socket.
//
// Notifications. DataChange notices read from the socket, whether they arrive during a call or
// while the main thread's event loop watches the socket, are queued in arrival order and handed to
// the advise sinks only when the event loop handles messages (a watched-input or posted-work
// handler), never inside a call. A notice whose advise has ended by then is dropped. A sink may
// make calls from OnDataChange; notices those calls read are delivered after it returns. A notice's
// stream is copied into a buffer that an earlier notice left behind when one is at hand, so a
// steady flow of large notifications reuses the same few buffers.
//
// Ownership and threads: created and used on the main thread only, owned through shared_ptr (the
// OPC server object holds it; its groups hold it weakly). Destroying it, or a failed call,
// closes the connection at once, so that the simulator removes the session's groups; the event
// loop's watch and the descriptor are released from posted work, never inside the loop's own
// handler. The event loop must outlive the connection. No mutex: only the main thread touches it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "opc/hresult.h"
#include "opc/opc_server.h"
#include "opc/sim/sim_channel.h"
#include "opc/sim/sim_protocol.h"

namespace velkaro::opc::sim {

class SimConnection : public std::enable_shared_from_this<SimConnection> {
 public:
  SimConnection(EventLoop& loop, SimChannel channel, std::chrono::milliseconds replyWait);
  ~SimConnection();
  SimConnection(const SimConnection&) = delete;
  SimConnection& operator=(const SimConnection&) = delete;

  // Starts handing notices to the sinks as input arrives; call once, after the Hello.
  void WatchInput();

  // S_OK with reply filled in, or RPC_E_DISCONNECTED (see above). The reply's own result is the
  // caller's to judge.
  template <class Request, class Reply>
  HRESULT Call(MessageType type, const Request& request, Reply& reply) {
    if (!channel_) return RPC_E_DISCONNECTED;
    return Finish(channel_->Call(type, request, reply, replyWait_, [this](const Frame& frame) { return Keep(frame); }));
  }

  // `count` calls of one type as a series (SimChannel::CallSeries): S_OK once take has had every
  // reply, or RPC_E_DISCONNECTED when the session ended at a call whose reply never came.
  HRESULT CallSeries(MessageType type, size_t count, const SimChannel::RequestEncoder& encode,
                     const SimChannel::ReplyTaker& take);

  bool IsOpen() const { return channel_.has_value(); }

  // The sinks of the session's advises, by advise connection number.
  void AddAdvise(uint32_t connection, uint32_t serverGroup, std::shared_ptr<AdviseSink> sink);
  void RemoveAdvise(uint32_t connection);
  void RemoveGroupAdvises(uint32_t serverGroup);

 private:
  struct Advise {
    uint32_t serverGroup = 0;
    std::shared_ptr<AdviseSink> sink;
  };

  // After a call: S_OK, or the session's end and RPC_E_DISCONNECTED when the call failed.
  HRESULT Finish(ChannelStatus status);
  // Queues a DataChange notice; false for any other frame, which has no business arriving
  // outside its call.
  bool Keep(const Frame& frame);
  // Where Drain looks for notices: among the bytes a call has read already, or on the socket too.
  enum class DrainFrom { Buffer, Socket };
  // Queues the notices that have arrived by now; false when the connection failed meanwhile.
  bool Drain(DrainFrom from);
  void AfterCall();
  void OnReadable();
  void Deliver();
  void Close();

  EventLoop& loop_;
  const std::chrono::milliseconds replyWait_;
  std::optional<SimChannel> channel_;  // empty once closed
  std::unique_ptr<Watch> watch_;
  std::deque<DataChangeNotice> notices_;
  std::vector<std::vector<uint8_t>> spareStreams_;  // buffers of delivered notices, for the next ones
  Frame incoming_;                                  // the frame Drain reads, kept for its buffer
  std::map<uint32_t, Advise> advises_;
  bool deliveryPosted_ = false;
};

}  // namespace velkaro::opc::sim
