// The measuring programs' own connection to a simulated OPC server: as a control client it sets
// items and watches every change and write; as an OPC client it adds a group of items and writes
// them all in one call, which is how many source items are changed at once.
//
// Every reply is awaited at most replyWait; a failure of any kind (no server, a refused request,
// a lost or broken connection) makes the call return false and leaves the client unusable. A
// client that watches receives events only through NextEvent and makes no further calls.
// Ownership and threads: owns its connection; one thread uses a client at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/variant.h"
#include "opc/sim_channel.h"
#include "opc/sim_protocol.h"

namespace velkaro::bench {

class SimBenchClient {
 public:
  // Connects and says Hello in role; none when no server answers or it refuses.
  static std::optional<SimBenchClient> Connect(const std::filesystem::path& socketPath, opc::sim::ClientRole role,
                                               std::chrono::milliseconds replyWait = std::chrono::seconds(10));

  // Control client.
  bool Set(const std::string& itemId, const Variant& value);
  bool StartWatch();
  // The next watch event: Ok, TimedOut when none came before deadline (the client stays usable),
  // else the connection broke.
  opc::sim::ChannelStatus NextEvent(opc::sim::WatchEvent& event, opc::sim::Deadline deadline);

  // OPC client: an active group with update rate 0 holding itemIds, their server handles in order.
  bool AddGroupWithItems(const std::string& groupName, const std::vector<std::string>& itemIds);
  // Writes values to the group's items, one value per item in the order they were added.
  bool WriteAll(const std::vector<Variant>& values);

 private:
  SimBenchClient(opc::sim::SimChannel channel, std::chrono::milliseconds replyWait)
      : channel_(std::move(channel)), replyWait_(replyWait) {}

  template <class Request, class Reply>
  bool Call(opc::sim::MessageType type, const Request& request, Reply& reply);

  opc::sim::SimChannel channel_;
  std::chrono::milliseconds replyWait_;
  uint32_t serverGroup_ = 0;
  std::vector<uint32_t> serverHandles_;
};

}  // namespace velkaro::bench
