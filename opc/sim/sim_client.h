// The gateway's OPC client for the simulated OPC server process (velkaro-opcsim).
//
// SimOpcServerFactory::Create resolves a ProgID through the OPC registry directory
// (opc_registry.h), connects to the simulator listening there and opens a session. A ProgID with
// no live server (no socket, nobody accepting, a server of another user, a ProgID that cannot
// name a file) fails with REGDB_E_CLASSNOTREG; a server that refuses the session returns its
// failure; one that does not answer within the reply wait gives RPC_E_DISCONNECTED.
//
// The server and group objects forward every call synchronously to the process, one round trip
// per call whatever the number of items, and return its results (WritePackets sends its packets
// ahead of their replies, sim_channel.h); a call on several items whose
// reply does not carry one result per item fails with E_FAIL. Data-change notifications reach the
// sinks only while the event loop handles messages (sim_connection.h). A lost simulator (killed,
// stopped, silent for the reply wait, or trickling bytes past a call's total bound) makes that
// call and every later one fail at once with RPC_E_DISCONNECTED. A call waits at most the reply
// wait without a byte arriving, and no longer in all than the reply wait plus the time its bytes
// take at the slowest stream a live simulator delivers (transfer_deadline.h).
//
// Ownership: dropping the last reference to a server closes its connection, and the simulator
// removes that session's groups; groups do not keep their server alive, and their calls fail with
// RPC_E_DISCONNECTED once it is gone. Threads: the factory, its servers and groups are used on the
// main thread only, which runs the event loop. The loop must outlive every object made here.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "opc/sim/opc_registry.h"
#include "opc/opc_server.h"

namespace velkaro::opc::sim {

class SimOpcServerFactory final : public OpcServerFactory {
 public:
  static constexpr std::chrono::milliseconds kDefaultReplyWait{5000};

  // The registry directory is chosen from environment once, here.
  explicit SimOpcServerFactory(EventLoop& loop,
                               const RegistryEnvironment& environment = RegistryEnvironment::FromProcess(),
                               std::chrono::milliseconds replyWait = kDefaultReplyWait);

  HRESULT Create(const std::string& progId, std::shared_ptr<OpcServer>& server) override;
  // "connect" (no live simulator serves the ProgID's socket) or "Hello" (it refused the client or
  // did not answer), with the result.
  CreateFailure LastFailure() const override { return lastFailure_; }

 private:
  EventLoop& loop_;
  const std::filesystem::path directory_;
  const std::chrono::milliseconds replyWait_;
  CreateFailure lastFailure_;
};

}  // namespace velkaro::opc::sim
