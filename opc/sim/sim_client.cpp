/*
 * Turns each OPC server and group call into one request over a shared SimConnection, and turns the
 * reply back into out-parameters and an HRESULT. The factory maps a ProgID to a socket path,
 * connects, and sends Hello; only after Hello succeeds does it start watching input and hand out a
 * server proxy. The server proxy holds the connection strongly and each group proxy holds it
 * weakly, so group calls made after the server is dropped return RPC_E_DISCONNECTED. Calls on
 * items also check that the reply has one entry per item.
 */
#include "opc/sim/sim_client.h"

#include <algorithm>
#include <utility>

#include "opc/sim/sim_connection.h"
#include "opc/sim/sim_protocol.h"

namespace velkaro::opc::sim {

namespace {

using sim::MessageType;
using sim::SimConnection;

// The result of a call on n items: the transport's failure, the server's failure, or E_FAIL when
// a successful reply does not carry one entry per item.
HRESULT ItemsReplyResult(HRESULT transport, HRESULT server, size_t expected, std::initializer_list<size_t> sizes) {
  // A reply that never arrived says nothing, so the transport's result is judged before the
  // server's.
  if (Failed(transport)) return transport;
  if (Failed(server)) return server;
  // For example, three items with three results but two errors give E_FAIL, even though the server
  // succeeded.
  for (size_t size : sizes)
    if (size != expected) return E_FAIL;
  // Returning the server's own code, rather than S_OK, keeps any non-failure code it chose.
  return server;
}

class SimGroupProxy final : public OpcGroup {
 public:
  SimGroupProxy(std::weak_ptr<SimConnection> connection, uint32_t serverGroup)
      : connection_(std::move(connection)), serverGroup_(serverGroup) {}

  HRESULT AddItems(std::span<const ItemDef> items, std::vector<ItemResult>& results,
                   std::vector<HRESULT>& errors) override {
    sim::AddItemsReply reply;
    const HRESULT hr = Call(MessageType::AddItems, sim::AddItemsRequest{serverGroup_, {items.begin(), items.end()}}, reply);
    // The results are moved out before the check, so after a failure the caller gets whatever the
    // reply held.
    results = std::move(reply.results);
    errors = std::move(reply.errors);
    return ItemsReplyResult(hr, reply.hr, items.size(), {results.size(), errors.size()});
  }

  HRESULT Read(DataSource source, std::span<const uint32_t> serverHandles, std::vector<ItemState>& states,
               std::vector<HRESULT>& errors) override {
    sim::ReadReply reply;
    const HRESULT hr = Call(MessageType::Read,
                            sim::ReadRequest{serverGroup_, source, {serverHandles.begin(), serverHandles.end()}}, reply);
    states = std::move(reply.states);
    errors = std::move(reply.errors);
    return ItemsReplyResult(hr, reply.hr, serverHandles.size(), {states.size(), errors.size()});
  }

  HRESULT Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                std::vector<HRESULT>& errors) override {
    sim::WriteReply reply;
    const HRESULT hr = Call(MessageType::Write, sim::WriteRequestView{serverGroup_, serverHandles, values}, reply);
    errors = std::move(reply.errors);
    return ItemsReplyResult(hr, reply.hr, serverHandles.size(), {errors.size()});
  }

  void WritePackets(std::span<const WritePacket> packets, std::span<HRESULT> results) override {
    // Any packet that gets no reply keeps this value, whether the session is already gone or the
    // series stops partway. results must hold at least packets.size() entries, since it is indexed
    // per packet.
    std::ranges::fill(results, RPC_E_DISCONNECTED);  // what a packet left without its reply gets
    const auto session = connection_.lock();
    if (!session) return;
    sim::WriteReply reply;
    // The series' status is not checked. A failure closes the session, and the packets after it
    // keep the prefilled result.
    session->CallSeries(
        MessageType::Write, packets.size(),
        [&](size_t i, std::vector<uint8_t>& frame) {
          const sim::NumericWriteRequestView request{serverGroup_, packets[i].serverHandles, {packets[i].values}};
          frame = sim::EncodeFrame(static_cast<uint32_t>(MessageType::Write), request, std::move(frame));
        },
        [&](size_t i, const sim::Frame& frame) {
          // Returning false marks the series Broken, which ends the session.
          if (!sim::DecodeBody(frame.body, reply)) return false;
          const HRESULT hr = ItemsReplyResult(S_OK, reply.hr, packets[i].serverHandles.size(), {reply.errors.size()});
          results[i] = ItemsResult(hr, reply.errors);
          return true;
        });
  }

  HRESULT DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<AdviseSink> sink, uint32_t& connection) override {
    // Zeroed first, so every failure path leaves no advise number behind.
    connection = 0;
    sim::DAdviseReply reply;
    if (const HRESULT hr = Call(MessageType::DAdvise, sim::DAdviseRequest{serverGroup_, format, advf}, reply); Failed(hr))
      return hr;
    if (Failed(reply.hr)) return reply.hr;
    // Registering the sink lets this advise's notices reach it. Notices for an advise number the
    // session does not know are dropped.
    if (const auto session = connection_.lock()) session->AddAdvise(reply.connection, serverGroup_, std::move(sink));
    connection = reply.connection;
    return reply.hr;
  }

  HRESULT DUnadvise(uint32_t connection) override {
    sim::StatusReply reply;
    if (const HRESULT hr = Call(MessageType::DUnadvise, sim::DUnadviseRequest{serverGroup_, connection}, reply); Failed(hr))
      return hr;
    // The local sink is dropped only when the server confirms, so a refused unadvise keeps
    // delivering.
    if (Succeeded(reply.hr))
      if (const auto session = connection_.lock()) session->RemoveAdvise(connection);
    return reply.hr;
  }

 private:
  template <class Request, class Reply>
  HRESULT Call(MessageType type, const Request& request, Reply& reply) {
    const auto session = connection_.lock();
    // Once the server proxy, and with it the connection, is gone, group calls fail here without
    // touching any socket.
    return session ? session->Call(type, request, reply) : RPC_E_DISCONNECTED;
  }

  std::weak_ptr<SimConnection> connection_;
  const uint32_t serverGroup_;
};

class SimServerProxy final : public OpcServer {
 public:
  explicit SimServerProxy(std::shared_ptr<SimConnection> connection) : connection_(std::move(connection)) {}

  HRESULT AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate, uint32_t clientGroup,
                   float percentDeadband, uint32_t lcid, uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                   std::shared_ptr<OpcGroup>& group) override {
    // Reset first, so a failed call leaves the caller without a group.
    group.reset();
    sim::AddGroupReply reply;
    const sim::AddGroupRequest request{name, active, requestedUpdateRate, clientGroup, percentDeadband, lcid};
    if (const HRESULT hr = connection_->Call(MessageType::AddGroup, request, reply); Failed(hr)) return hr;
    if (Failed(reply.hr)) return reply.hr;
    serverGroup = reply.serverGroup;
    revisedUpdateRate = reply.revisedUpdateRate;
    // The group keeps only a weak reference to the connection, so it never keeps the server alive.
    group = std::make_shared<SimGroupProxy>(connection_, reply.serverGroup);
    return reply.hr;
  }

  HRESULT RemoveGroup(uint32_t serverGroup, bool force) override {
    sim::StatusReply reply;
    if (const HRESULT hr = connection_->Call(MessageType::RemoveGroup, sim::RemoveGroupRequest{serverGroup, force}, reply);
        Failed(hr))
      return hr;
    // The server removed the group's advises along with the group, so their sinks are forgotten
    // here too.
    if (Succeeded(reply.hr)) connection_->RemoveGroupAdvises(serverGroup);
    return reply.hr;
  }

  HRESULT GetStatus(ServerStatus& status) override {
    sim::GetStatusReply reply;
    if (const HRESULT hr = connection_->Call(MessageType::GetStatus, sim::GetStatusRequest{}, reply); Failed(hr))
      return hr;
    // status is left untouched unless the server succeeded.
    if (Succeeded(reply.hr)) status = {reply.state, reply.startTime, reply.currentTime, reply.groupCount};
    return reply.hr;
  }

 private:
  std::shared_ptr<SimConnection> connection_;
};

}  // namespace

SimOpcServerFactory::SimOpcServerFactory(EventLoop& loop, const RegistryEnvironment& environment,
                                         std::chrono::milliseconds replyWait)
    : loop_(loop), directory_(OpcRegistryDirectory(environment)), replyWait_(replyWait) {}

HRESULT SimOpcServerFactory::Create(const std::string& progId, std::shared_ptr<OpcServer>& server) {
  server.reset();
  // Cleared so that a successful Create reports no failure.
  lastFailure_ = {};
  const std::optional<std::filesystem::path> path = ProgIdSocketPath(directory_, progId);
  std::optional<sim::SimChannel> channel;
  // A ProgID that names no path and a failed connect both end as REGDB_E_CLASSNOTREG. replyWait_
  // also bounds the connect.
  if (path) channel = sim::SimChannel::Connect(*path, replyWait_);
  if (!channel) {
    lastFailure_ = {"connect", REGDB_E_CLASSNOTREG};
    return REGDB_E_CLASSNOTREG;
  }
  auto connection = std::make_shared<SimConnection>(loop_, std::move(*channel), replyWait_);
  sim::StatusReply reply;
  const sim::Hello hello{sim::kProtocolVersion, sim::ClientRole::OpcClient};
  HRESULT hr = connection->Call(MessageType::Hello, hello, reply);
  // The server's answer counts only once the transport has delivered it.
  if (Succeeded(hr)) hr = reply.hr;
  if (Failed(hr)) {
    lastFailure_ = {"Hello", hr};
    // Returning here drops the only reference to the connection, and its destructor closes it.
    return hr;
  }
  // Watching begins only after a successful Hello, once per connection, as SimConnection requires.
  connection->WatchInput();
  server = std::make_shared<SimServerProxy>(std::move(connection));
  return S_OK;
}

}  // namespace velkaro::opc::sim
