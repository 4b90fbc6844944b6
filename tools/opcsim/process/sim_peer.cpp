#include "tools/opcsim/process/sim_peer.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <utility>

namespace velkaro::opcsim::process {

namespace {

namespace sim = opc::sim;
using sim::MessageType;

// Passes a subscription's data streams to the connection as DataChange notices, one at a time:
// it stays busy while the connection has output the client has not taken, so a client that reads
// slower than the update rate gets fewer notices, each with every change since the last, instead
// of a queue that grows until the connection is dropped.
class OutboxSink final : public PacedSink {
 public:
  explicit OutboxSink(std::shared_ptr<Outbox> outbox) : outbox_(std::move(outbox)) {}
  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override {
    const sim::DataChangeNoticeView notice{connection, format, block};
    outbox_->Queue(sim::EncodeFrame(static_cast<uint32_t>(MessageType::DataChange), notice, outbox_->SpareBuffer()));
  }
  bool Busy() const override { return outbox_->Pending() > 0; }
  uint32_t connection = 0;  // known once DAdvise returns, before the first Tick can deliver

 private:
  std::shared_ptr<Outbox> outbox_;
};

sim::WatchCause CauseOf(SimChangeCause cause) {
  switch (cause) {
    case SimChangeCause::Set:
      return sim::WatchCause::Set;
    case SimChangeCause::SetQuality:
      return sim::WatchCause::Quality;
    case SimChangeCause::ClientWrite:
      return sim::WatchCause::Write;
  }
  return sim::WatchCause::Set;
}

sim::ItemSnapshot SnapshotOf(const SimItem& item) { return {item.itemId, item.quality, item.value}; }

template <class Request, class Handler>
bool Answer(Outbox& outbox, const sim::Frame& frame, Handler&& handler) {
  Request request;
  if (!sim::DecodeBody(frame.body, request)) return false;
  outbox.Queue(sim::EncodeFrame(frame.type | sim::kReplyBit, handler(request), outbox.SpareBuffer()));
  return true;
}

}  // namespace

SimPeer::SimPeer(int fd, SimEngine& engine, std::function<void()> onStop)
    : engine_(engine), onStop_(std::move(onStop)), outbox_(std::make_shared<Outbox>(fd)) {}

SimPeer::~SimPeer() {
  if (watcher_) engine_.RemoveWatcher(*watcher_);
  groups_.clear();
  session_.reset();  // closes the engine session: its groups and subscriptions go
  outbox_->Close();
}

bool SimPeer::OnReadable() {
  std::array<uint8_t, 64 * 1024> chunk;
  for (;;) {
    const ssize_t received = ::recv(outbox_->fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (received == 0) return false;
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return false;
    }
    input_.Append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(received)));
    for (;;) {
      // A stalled server leaves its OPC clients' requests unanswered where they stand.
      if (role_ == sim::ClientRole::OpcClient && engine_.Stalled()) break;
      const sim::FrameBuffer::Next next = input_.Take(request_);
      if (next == sim::FrameBuffer::Next::NeedMore) break;
      if (next == sim::FrameBuffer::Next::Oversize || !Handle(request_)) return false;
      // Each reply leaves at once: a client with further requests queued goes on with the reply
      // while the next request is handled here.
      if (!outbox_->Flush()) return false;
    }
    // A short read emptied the socket: asking again would only be told so. What comes later, the
    // poll loop sees.
    if (static_cast<size_t>(received) < chunk.size()) break;
  }
  return OnWritable();
}

bool SimPeer::OnWritable() { return outbox_->Flush() && Healthy(); }

bool SimPeer::Handle(const sim::Frame& frame) {
  if (frame.type == static_cast<uint32_t>(MessageType::Hello)) return HandleHello(frame);
  if (role_ == sim::ClientRole::OpcClient) return HandleOpcRequest(frame);
  if (role_ == sim::ClientRole::Control) return HandleControlRequest(frame);
  return false;  // nothing but Hello before Hello
}

bool SimPeer::HandleHello(const sim::Frame& frame) {
  if (role_) return false;
  return Answer<sim::Hello>(*outbox_, frame, [this](const sim::Hello& hello) {
    sim::StatusReply reply{opc::S_OK};
    if (hello.version != sim::kProtocolVersion) {
      reply.hr = opc::E_NOINTERFACE;
    } else if (hello.role == sim::ClientRole::OpcClient) {
      reply.hr = engine_.Connect(session_);
      if (opc::Succeeded(reply.hr)) role_ = hello.role;
    } else if (hello.role == sim::ClientRole::Control) {
      role_ = hello.role;
    } else {
      reply.hr = opc::E_INVALIDARG;
    }
    return reply;
  });
}

opc::OpcGroup* SimPeer::FindGroup(uint32_t serverGroup) const {
  const auto found = groups_.find(serverGroup);
  return found == groups_.end() ? nullptr : found->second.get();
}

bool SimPeer::HandleOpcRequest(const sim::Frame& frame) {
  Outbox& out = *outbox_;
  switch (static_cast<MessageType>(frame.type)) {
    case MessageType::AddGroup:
      return Answer<sim::AddGroupRequest>(out, frame, [this](const sim::AddGroupRequest& r) {
        sim::AddGroupReply reply;
        std::shared_ptr<opc::OpcGroup> group;
        reply.hr = session_->AddGroup(r.name, r.active, r.requestedUpdateRate, r.clientGroup, r.percentDeadband, r.lcid,
                                      reply.serverGroup, reply.revisedUpdateRate, group);
        if (opc::Succeeded(reply.hr) && group) groups_[reply.serverGroup] = std::move(group);
        return reply;
      });
    case MessageType::RemoveGroup:
      return Answer<sim::RemoveGroupRequest>(out, frame, [this](const sim::RemoveGroupRequest& r) {
        const sim::StatusReply reply{session_->RemoveGroup(r.serverGroup, r.force)};
        if (opc::Succeeded(reply.hr)) groups_.erase(r.serverGroup);
        return reply;
      });
    case MessageType::AddItems:
      return Answer<sim::AddItemsRequest>(out, frame, [this](const sim::AddItemsRequest& r) {
        sim::AddItemsReply reply{opc::E_INVALIDARG, {}, {}};
        if (opc::OpcGroup* group = FindGroup(r.serverGroup))
          reply.hr = group->AddItems(r.items, reply.results, reply.errors);
        return reply;
      });
    case MessageType::Read:
      return Answer<sim::ReadRequest>(out, frame, [this](const sim::ReadRequest& r) {
        sim::ReadReply reply{opc::E_INVALIDARG, {}, {}};
        if (opc::OpcGroup* group = FindGroup(r.serverGroup))
          reply.hr = group->Read(r.source, r.serverHandles, reply.states, reply.errors);
        return reply;
      });
    case MessageType::Write:
      return Answer<sim::WriteRequest>(out, frame, [this](const sim::WriteRequest& r) {
        sim::WriteReply reply{opc::E_INVALIDARG, {}};
        if (opc::OpcGroup* group = FindGroup(r.serverGroup))
          reply.hr = group->Write(r.serverHandles, r.values, reply.errors);
        return reply;
      });
    case MessageType::DAdvise:
      return Answer<sim::DAdviseRequest>(out, frame, [this](const sim::DAdviseRequest& r) {
        sim::DAdviseReply reply{opc::E_INVALIDARG, 0};
        if (opc::OpcGroup* group = FindGroup(r.serverGroup)) {
          auto sink = std::make_shared<OutboxSink>(outbox_);
          reply.hr = group->DAdvise(r.format, r.advf, sink, reply.connection);
          sink->connection = reply.connection;
        }
        return reply;
      });
    case MessageType::DUnadvise:
      return Answer<sim::DUnadviseRequest>(out, frame, [this](const sim::DUnadviseRequest& r) {
        sim::StatusReply reply{opc::E_INVALIDARG};
        if (opc::OpcGroup* group = FindGroup(r.serverGroup)) reply.hr = group->DUnadvise(r.connection);
        return reply;
      });
    case MessageType::GetStatus:
      return Answer<sim::GetStatusRequest>(out, frame, [this](const sim::GetStatusRequest&) {
        opc::ServerStatus status;
        sim::GetStatusReply reply{session_->GetStatus(status)};
        if (opc::Succeeded(reply.hr)) {
          reply.state = status.state;
          reply.startTime = status.startTime;
          reply.currentTime = status.currentTime;
          reply.groupCount = status.groupCount;
        }
        return reply;
      });
    default:
      return false;
  }
}

bool SimPeer::HandleControlRequest(const sim::Frame& frame) {
  Outbox& out = *outbox_;
  switch (static_cast<MessageType>(frame.type)) {
    case MessageType::Set:
      return Answer<sim::SetRequest>(
          out, frame, [this](const sim::SetRequest& r) { return sim::StatusReply{engine_.Set(r.itemId, r.value)}; });
    case MessageType::Quality:
      return Answer<sim::QualityRequest>(out, frame, [this](const sim::QualityRequest& r) {
        return sim::StatusReply{engine_.SetQuality(r.itemId, r.quality)};
      });
    case MessageType::Get:
      return Answer<sim::GetRequest>(out, frame, [this](const sim::GetRequest& r) {
        const std::optional<SimItem> item = engine_.Get(r.itemId);
        return item ? sim::GetReply{opc::S_OK, SnapshotOf(*item)}
                    : sim::GetReply{opc::OPC_E_UNKNOWNITEMID, {r.itemId, 0, {}}};
      });
    case MessageType::Dump:
      return Answer<sim::DumpRequest>(out, frame, [this](const sim::DumpRequest&) {
        sim::DumpReply reply;
        for (const SimItem& item : engine_.Dump()) reply.items.push_back(SnapshotOf(item));
        return reply;
      });
    case MessageType::Watch:
      return Answer<sim::WatchRequest>(out, frame, [this](const sim::WatchRequest&) {
        if (!watcher_) {
          watcher_ = engine_.AddWatcher([outbox = outbox_](const SimChange& change) {
            const sim::WatchEvent event{
                CauseOf(change.cause), change.changed, {change.itemId, change.quality, change.value}};
            outbox->Queue(
                sim::EncodeFrame(static_cast<uint32_t>(MessageType::WatchEvent), event, outbox->SpareBuffer()));
            // Out at once, as far as the socket takes it, before the reply to the call that made
            // the change: a watcher sees every write a client was told had been made, even when
            // the server is killed right after the reply. A socket error is noticed at the
            // watcher's next turn of the poll loop.
            static_cast<void>(outbox->Flush());
          });
        }
        return sim::StatusReply{opc::S_OK};
      });
    case MessageType::Fail:
      return Answer<sim::FailRequest>(out, frame, [this](const sim::FailRequest& r) {
        return sim::StatusReply{engine_.FailNext(r.operation, r.count, r.hr) ? opc::S_OK : opc::E_INVALIDARG};
      });
    case MessageType::Stall:
      return Answer<sim::StallRequest>(out, frame, [this](const sim::StallRequest& r) {
        return sim::StatusReply{engine_.StallAfter(r.operation, r.count, r.itemId) ? opc::S_OK : opc::E_INVALIDARG};
      });
    case MessageType::Stop:
      return Answer<sim::StopRequest>(out, frame, [this](const sim::StopRequest&) {
        onStop_();
        return sim::StatusReply{opc::S_OK};
      });
    default:
      return false;
  }
}

}  // namespace velkaro::opcsim::process
