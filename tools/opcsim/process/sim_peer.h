// One connection to the simulator process: an OPC client (the gateway) or a control command.
//
// The peer reads framed requests (opc/sim/sim_protocol.h), answers each in order, and queues the
// notices meant for it: the data streams of its subscriptions and, once it asked to watch, every
// change and write the engine reports (sent at once, ahead of the reply to the call that made
// it). An OPC client's Hello opens its engine session (subject to injected "Create" failures);
// its groups and subscriptions live until it removes them or the connection ends, when the
// session is closed and the engine removes them. Once the engine has stalled
// (SimEngine::StallAfter), an OPC client's requests are read but left unanswered. A peer that
// breaks the protocol (a request before Hello, an unknown type, a body that does not decode, an
// oversize header) or lets more than kMaxPendingOutput bytes pile up unread is ended.
//
// Single-threaded: the simulator's main thread owns peers and calls them from its poll loop; the
// engine calls the peer's sinks and watcher on that same thread (from Tick, Set, SetQuality and
// Write), so no mutex is needed. The engine must outlive the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "opc/opc_server.h"
#include "opc/sim/sim_frame_buffer.h"
#include "opc/sim/sim_protocol.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/process/sim_outbox.h"

namespace velkaro::opcsim::process {

class SimPeer {
 public:
  static constexpr size_t kMaxPendingOutput = size_t{256} << 20;

  // Takes ownership of the connected, non-blocking descriptor. onStop runs when the peer asks the
  // simulator to stop (after its reply was queued).
  SimPeer(int fd, SimEngine& engine, std::function<void()> onStop);
  ~SimPeer();
  SimPeer(const SimPeer&) = delete;
  SimPeer& operator=(const SimPeer&) = delete;

  int fd() const { return outbox_->fd(); }
  bool WantsToWrite() const { return outbox_->Pending() > 0; }

  // Handle input / room to write; false when the connection is over and the peer should go.
  [[nodiscard]] bool OnReadable();
  [[nodiscard]] bool OnWritable();

 private:
  // Handles one request; false when it breaks the protocol.
  [[nodiscard]] bool Handle(const opc::sim::Frame& frame);
  [[nodiscard]] bool HandleHello(const opc::sim::Frame& frame);
  [[nodiscard]] bool HandleOpcRequest(const opc::sim::Frame& frame);
  [[nodiscard]] bool HandleControlRequest(const opc::sim::Frame& frame);
  // The group the session owns under serverGroup, or null.
  opc::OpcGroup* FindGroup(uint32_t serverGroup) const;
  bool Healthy() const { return !broken_ && outbox_->Pending() <= kMaxPendingOutput; }

  SimEngine& engine_;
  std::function<void()> onStop_;
  std::shared_ptr<Outbox> outbox_;  // shared with the sinks and the watcher the engine holds
  opc::sim::FrameBuffer input_;
  opc::sim::Frame request_;                   // the request at hand; its body keeps its capacity for the next one
  std::optional<opc::sim::ClientRole> role_;  // set by Hello
  std::shared_ptr<opc::OpcServer> session_;   // an OPC client's engine session
  std::map<uint32_t, std::shared_ptr<opc::OpcGroup>> groups_;  // by server group handle
  std::optional<uint32_t> watcher_;
  bool broken_ = false;
};

}  // namespace velkaro::opcsim::process
