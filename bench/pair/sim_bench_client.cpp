/*
 * Wraps a SimChannel in request-reply calls and in a reader for the frames the server pushes. A
 * call succeeds only when its reply arrives in time and its hr reports success. AddGroupWithItems
 * records the group and its items' server handles, which WriteAll, ReadAll and Subscribe then
 * reuse, so it must succeed first. Pushed frames are decoded from the one reused pushed_ buffer.
 */
#include "bench/pair/sim_bench_client.h"

#include <poll.h>

#include <algorithm>

#include "gateway/opc_connection.h"
#include "opc/data_stream.h"

namespace velkaro::bench {

namespace sim = opc::sim;
using sim::ChannelStatus;
using sim::MessageType;

// A channel that connects but whose Hello is refused or unanswered yields no client at all.
std::optional<SimBenchClient> SimBenchClient::Connect(const std::filesystem::path& socketPath, sim::ClientRole role,
                                                      std::chrono::milliseconds replyWait) {
  std::optional<sim::SimChannel> channel = sim::SimChannel::Connect(socketPath, replyWait);
  if (!channel) return std::nullopt;
  SimBenchClient client(std::move(*channel), replyWait);
  sim::StatusReply reply;
  if (!client.Call(MessageType::Hello, sim::Hello{sim::kProtocolVersion, role}, reply)) return std::nullopt;
  return client;
}

template <class Request, class Reply>
bool SimBenchClient::Call(MessageType type, const Request& request, Reply& reply) {
  // Success needs both the channel status Ok and a successful hr; callers that need exactly S_OK
  // check reply.hr again themselves.
  const ChannelStatus status = channel_.Call(type, request, reply, replyWait_, [](const sim::Frame&) { return false; });
  return status == ChannelStatus::Ok && opc::Succeeded(reply.hr);
}

bool SimBenchClient::Set(const std::string& itemId, const Variant& value) {
  sim::StatusReply reply;
  return Call(MessageType::Set, sim::SetRequest{itemId, value}, reply);
}

bool SimBenchClient::StartWatch() {
  sim::StatusReply reply;
  return Call(MessageType::Watch, sim::WatchRequest{}, reply);
}

ChannelStatus SimBenchClient::NextFrame(sim::Frame& frame, sim::Deadline deadline) {
  // Poll takes what has arrived without waiting, so an expired wait leaves the channel usable.
  ChannelStatus status;
  // The deadline is checked only when no frame is waiting, so frames that have already arrived are
  // still handed out after it. poll only sleeps until the descriptor is readable or the time left
  // runs out, and the loop then tries Poll again.
  while ((status = channel_.Poll(frame)) == ChannelStatus::NoFrame) {
    if (std::chrono::steady_clock::now() >= deadline) return ChannelStatus::TimedOut;
    pollfd input{channel_.fd(), POLLIN, 0};
    ::poll(&input, 1, sim::PollTimeout(deadline));
  }
  return status;
}

// A pushed frame of any other type, such as a data change, ends the call as Broken rather than
// being skipped.
ChannelStatus SimBenchClient::NextEvent(sim::WatchEvent& event, sim::Deadline deadline) {
  if (const ChannelStatus status = NextFrame(pushed_, deadline); status != ChannelStatus::Ok) return status;
  if (pushed_.type != static_cast<uint32_t>(MessageType::WatchEvent) || !sim::DecodeBody(pushed_.body, event))
    return ChannelStatus::Broken;
  return ChannelStatus::Ok;
}

ChannelStatus SimBenchClient::NextDataChange(uint32_t& itemCount, sim::Deadline deadline) {
  if (const ChannelStatus status = NextFrame(pushed_, deadline); status != ChannelStatus::Ok) return status;
  sim::DataChangeNoticeView notice;
  if (pushed_.type != static_cast<uint32_t>(MessageType::DataChange) || !sim::DecodeBody(pushed_.body, notice))
    return ChannelStatus::Broken;
  const opc::DataStreamReader stream(notice.format, notice.stream);
  if (!stream.ok()) return ChannelStatus::Broken;
  // Only the item count is taken from the notification; the values in the stream are not looked
  // at.
  itemCount = stream.itemCount();
  return ChannelStatus::Ok;
}

bool SimBenchClient::AddGroupWithItems(const std::string& groupName, const std::vector<std::string>& itemIds,
                                       std::chrono::milliseconds updateRate) {
  sim::AddGroupReply group;
  const auto rate = static_cast<uint32_t>(updateRate.count());
  if (!Call(MessageType::AddGroup, sim::AddGroupRequest{groupName, true, rate, 1, 0.0f, 0}, group)) return false;
  serverHandles_.clear();
  // With chunk size K, the calls cover items [0, K), [K, 2K) and so on, the last one shorter. Each
  // item's client handle is its index i, and the handles are appended in the order the replies
  // list them.
  for (size_t first = 0; first < itemIds.size(); first += kItemsPerAddCall) {
    const size_t end = std::min(itemIds.size(), first + kItemsPerAddCall);
    sim::AddItemsRequest request{group.serverGroup, {}};
    for (size_t i = first; i < end; ++i)
      request.items.push_back(opc::ItemDef{"", itemIds[i], true, static_cast<uint32_t>(i), VT_EMPTY});
    sim::AddItemsReply items;
    // S_FALSE (some item refused) also counts as a failure here: every item must be writable.
    if (!Call(MessageType::AddItems, request, items) || items.hr != opc::S_OK || items.results.size() != end - first)
      return false;
    for (const opc::ItemResult& result : items.results) serverHandles_.push_back(result.serverHandle);
  }
  serverGroup_ = group.serverGroup;
  return true;
}

bool SimBenchClient::WriteAll(const std::vector<Variant>& values) {
  // There must be one value per recorded handle; a count mismatch fails before anything is sent.
  if (values.size() != serverHandles_.size()) return false;
  sim::WriteReply reply;
  return Call(MessageType::Write, sim::WriteRequest{serverGroup_, serverHandles_, values}, reply) &&
         reply.hr == opc::S_OK;
}

bool SimBenchClient::ReadAll(std::vector<Variant>& values) {
  sim::ReadReply reply;
  if (!Call(MessageType::Read, sim::ReadRequest{serverGroup_, opc::DataSource::Cache, serverHandles_}, reply) ||
      reply.states.size() != serverHandles_.size())
    return false;
  // values is cleared only after a complete reply, so a failed read leaves the caller's vector as
  // it was.
  values.clear();
  for (const opc::ItemState& state : reply.states) values.push_back(state.value);
  return true;
}

bool SimBenchClient::Subscribe() {
  sim::DAdviseReply reply;
  return Call(MessageType::DAdvise, sim::DAdviseRequest{serverGroup_, opc::cfOpcStmFormatData, 0}, reply);
}

}  // namespace velkaro::bench
