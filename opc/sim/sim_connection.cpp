#include "opc/sim/sim_connection.h"

#include <utility>

namespace velkaro::opc::sim {

namespace {

// Buffers kept for the streams of later notices. Notices are taken from the socket as they come,
// so rarely more than one or two wait at a time.
constexpr size_t kSpareStreams = 2;

// What a closed connection leaves behind until the loop next handles messages. The watch is
// destroyed before the channel, so the loop never watches a descriptor that was closed.
struct Retired {
  SimChannel channel;
  std::unique_ptr<Watch> watch;
};

}  // namespace

SimConnection::SimConnection(EventLoop& loop, SimChannel channel, std::chrono::milliseconds replyWait)
    : loop_(loop), replyWait_(replyWait), channel_(std::move(channel)) {}

SimConnection::~SimConnection() { Close(); }

void SimConnection::WatchInput() {
  if (!channel_ || watch_) return;
  watch_ = loop_.WatchReadable(channel_->fd(), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->OnReadable();
  });
}

void SimConnection::AddAdvise(uint32_t connection, uint32_t serverGroup, std::shared_ptr<AdviseSink> sink) {
  advises_[connection] = Advise{serverGroup, std::move(sink)};
}

void SimConnection::RemoveAdvise(uint32_t connection) { advises_.erase(connection); }

void SimConnection::RemoveGroupAdvises(uint32_t serverGroup) {
  std::erase_if(advises_, [serverGroup](const auto& entry) { return entry.second.serverGroup == serverGroup; });
}

HRESULT SimConnection::CallSeries(MessageType type, size_t count, const SimChannel::RequestEncoder& encode,
                                  const SimChannel::ReplyTaker& take) {
  if (!channel_) return RPC_E_DISCONNECTED;
  return Finish(channel_->CallSeries(type, count, encode, take, replyWait_, [this](const Frame& frame) { return Keep(frame); }));
}

HRESULT SimConnection::Finish(ChannelStatus status) {
  if (status != ChannelStatus::Ok) {
    Close();
    return RPC_E_DISCONNECTED;
  }
  AfterCall();
  return S_OK;
}

bool SimConnection::Keep(const Frame& frame) {
  if (frame.type != static_cast<uint32_t>(MessageType::DataChange)) return false;
  DataChangeNotice notice;
  if (!spareStreams_.empty()) {
    notice.stream = std::move(spareStreams_.back());
    spareStreams_.pop_back();
  }
  if (!DecodeBody(frame.body, notice)) return false;
  notices_.push_back(std::move(notice));
  return true;
}

bool SimConnection::Drain(DrainFrom from) {
  for (;;) {
    switch (from == DrainFrom::Socket ? channel_->Poll(incoming_) : channel_->TakeBuffered(incoming_)) {
      case ChannelStatus::Ok:
        if (!Keep(incoming_)) return false;
        break;
      case ChannelStatus::NoFrame:
        return true;
      default:
        return false;
    }
  }
}

void SimConnection::AfterCall() {
  // Notices that came in with the reply may already sit in the channel's buffer, where the
  // loop's watch on the socket would never see them; those still in the socket it sees.
  if (!Drain(DrainFrom::Buffer)) {
    Close();
    return;
  }
  if (notices_.empty() || deliveryPosted_) return;
  deliveryPosted_ = true;
  loop_.Post([weak = weak_from_this()] {
    if (const auto self = weak.lock()) {
      self->deliveryPosted_ = false;
      self->Deliver();
    }
  });
}

void SimConnection::OnReadable() {
  if (!channel_) return;
  if (!Drain(DrainFrom::Socket)) {
    Close();
    return;
  }
  Deliver();
}

void SimConnection::Deliver() {
  const auto keepAlive = shared_from_this();  // a sink may drop the server that owns us
  while (channel_ && !notices_.empty()) {
    DataChangeNotice notice = std::move(notices_.front());
    notices_.pop_front();
    const auto advise = advises_.find(notice.connection);
    if (advise != advises_.end()) {
      const std::shared_ptr<AdviseSink> sink = advise->second.sink;  // the sink may end its advise
      sink->OnDataChange(notice.format, notice.stream);
    }
    if (spareStreams_.size() < kSpareStreams) spareStreams_.push_back(std::move(notice.stream));
  }
}

void SimConnection::Close() {
  if (!channel_) return;
  channel_->Shutdown();  // the simulator sees the end now and removes the session's groups
  notices_.clear();
  advises_.clear();
  // Close may run inside the watch's own handler, where the watch must not be destroyed.
  auto retired = std::make_shared<Retired>(Retired{std::move(*channel_), std::move(watch_)});
  channel_.reset();
  loop_.Post([retired = std::move(retired)] {});
}

}  // namespace velkaro::opc::sim
