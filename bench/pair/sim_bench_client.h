// The measuring programs' own connection to a simulated OPC server: as a control client it sets
// items and watches every change and write; as an OPC client it adds a group of items, writes
// them all in one call (which is how many source items are changed at once), reads them all in
// one call and subscribes to their changes.
//
// Every reply is awaited at most replyWait; a failure of any kind (no server, a refused request,
// a lost or broken connection) makes the call return false and leaves the client unusable. A
// client that watches or has subscribed receives notices only through NextEvent or
// NextDataChange and makes no further calls.
// Ownership and threads: owns its connection; one thread uses a client at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"
#include "opc/sim/sim_channel.h"
#include "opc/sim/sim_protocol.h"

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

  // OPC client: an active group with the given update rate holding itemIds, added in calls of
  // kItemsPerAddCall items so that the simulator serves its other clients (the gateways, whose
  // calls fail after 5 s without a reply) between them.
  bool AddGroupWithItems(const std::string& groupName, const std::vector<std::string>& itemIds,
                         std::chrono::milliseconds updateRate = std::chrono::milliseconds(0));
  // Writes values to the group's items, one value per item in the order they were added.
  bool WriteAll(const std::vector<Variant>& values);
  // Reads the group's items from the server's cache into values, in the order they were added.
  bool ReadAll(std::vector<Variant>& values);
  // Subscribes to the group's data changes (OPC DA 1.0 stream without time stamps, no prime).
  bool Subscribe();
  // The number of items in the next data-change notification: Ok, TimedOut as for NextEvent, else
  // the connection broke.
  opc::sim::ChannelStatus NextDataChange(uint32_t& itemCount, opc::sim::Deadline deadline);

 private:
  SimBenchClient(opc::sim::SimChannel channel, std::chrono::milliseconds replyWait)
      : channel_(std::move(channel)), replyWait_(replyWait) {}

  template <class Request, class Reply>
  bool Call(opc::sim::MessageType type, const Request& request, Reply& reply);
  // The next frame pushed by the server, waiting at most until deadline.
  opc::sim::ChannelStatus NextFrame(opc::sim::Frame& frame, opc::sim::Deadline deadline);

  opc::sim::SimChannel channel_;
  std::chrono::milliseconds replyWait_;
  // The latest pushed frame; it keeps its capacity, so notifications of megabytes each cost no
  // fresh memory.
  opc::sim::Frame pushed_;
  uint32_t serverGroup_ = 0;
  std::vector<uint32_t> serverHandles_;
};

}  // namespace velkaro::bench
