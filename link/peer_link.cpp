#include "link/peer_link.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ini_file.h"
#include "link/peer_protocol.h"
#include "link/transfer_allowance.h"
#include "link/value_frame.h"

namespace velkaro {
namespace {

using std::chrono::milliseconds;
namespace wire = peer_protocol;

constexpr milliseconds kSearchIntervalAtCreation{5000};

// What a client sent beyond its request is read and dropped before the close, up to this much
// (and for at most the read time-out), so that the close does not reset the answer away.
constexpr size_t kMaxDiscardedBytes = size_t{1} << 20;

bool ValidPort(int32_t port) { return port >= 0 && port <= 65535; }

// The VALUES request, built once, so that a request allocates nothing.
const ByteBuffer& ValuesRequest() {
  static const ByteBuffer request = [] {
    ByteBuffer line;
    wire::AppendLine(line, wire::kValuesCommand);
    return line;
  }();
  return request;
}

}  // namespace

PeerLink::PeerLink(EventLoop& loop)
    : searchTimer_(loop.CreateTimer([this] { SearchTimerTick(); })),
      expectedFrameBytes_(FrameSize(0)),
      answerBuffers_(kMaxConnections, expectedFrameBytes_),
      server_(
          kMaxConnections, [this](const std::string& address) { return IsAllowedPeer(address); },
          [this](TcpSocket& connection) { ServeConnection(connection); }) {
  searchTimer_->SetInterval(kSearchIntervalAtCreation);
  searchTimer_->SetEnabled(false);
}

PeerLink::~PeerLink() { Stop(); }

void PeerLink::OnModeChange(ModeChangeEvent handler) { onModeChange_ = std::move(handler); }

void PeerLink::OnValues(ValuesEvent handler) {
  ExclusiveLock lock(valuesMutex_);
  onValues_ = std::move(handler);
}

void PeerLink::OnListRequest(ListRequestEvent handler) {
  ExclusiveLock lock(listRequestMutex_);
  onListRequest_ = std::move(handler);
}

void PeerLink::LoadSettings(const std::string& iniPath) {
  settings_ = ReadLinkSettings(IniFile(iniPath).Snapshot());
  peerHostName_ = settings_.RemoteHost;
  peerAddresses_.clear();
  searchTimer_->SetInterval(settings_.SearchTimerInterval());
  MutexLock lock(serverMutex_);
  iniPath_ = iniPath;
  serverWait_ = settings_.ReadTimeout;
}

void PeerLink::Start() {
  // The peer's addresses are known before the first connection can arrive.
  RefreshAllowedPeers();
  TryListen();
  SetMode(LinkMode::Searching);
  SearchTimerTick();
  if (mode_ != LinkMode::Connected) searchTimer_->SetEnabled(true);
}

void PeerLink::ExpectFramesUpTo(size_t frameBytes) {
  expectedFrameBytes_ = frameBytes;
  answerBuffers_.SetMaxKeptCapacity(frameBytes);
}

bool PeerLink::Probe() {
  TcpSocket socket;
  const IoOutcome outcome = NoteOutgoing(OpenExchange(socket));
  if (IsSocketError(outcome)) error_ = LinkError::ConnectError;
  if (outcome != IoOutcome::Ok) return false;
  error_ = LinkError::None;
  return true;
}

void PeerLink::SearchTimerTick() {
  searchTimer_->SetEnabled(false);
  RefreshAllowedPeers();
  TryListen();
  if (Probe()) {
    SetMode(LinkMode::Connected);
  } else {
    searchTimer_->SetEnabled(true);
  }
}

void PeerLink::SetMode(LinkMode mode) {
  mode_ = mode;
  if (onModeChange_) onModeChange_(mode);
}

SectionFetch PeerLink::GetSection(const std::string& section, std::vector<std::string>& list) {
  list.clear();
  std::vector<std::string> ownList = IniFile(IniPath()).ReadSection(section);
  // Positions beyond the limit would alias other channels on the wire and as OPC handles; the
  // list is refused whole rather than cut, and the files have to be put right.
  if (ownList.size() > kMaxChannelsPerKind) {
    error_ = LinkError::IniConflict;
    return SectionFetch::OwnListTooLong;
  }
  std::vector<std::string> peerList;
  // A part of an answer says nothing about the peer's list: neither "no list" nor "a list".
  if (!FetchPeerSection(section, peerList)) {
    error_ = LinkError::ConnectError;
    return SectionFetch::PeerAnswerBroken;
  }
  if (peerList.size() > kMaxChannelsPerKind) {
    error_ = LinkError::IniConflict;
    return SectionFetch::PeerListTooLong;
  }

  ownListPresent_ = !ownList.empty();
  peerListPresent_ = !peerList.empty();
  error_ = ownListPresent_ == peerListPresent_ ? LinkError::IniConflict : LinkError::None;
  list = ownListPresent_ ? std::move(ownList) : std::move(peerList);
  return SectionFetch::Fetched;
}

void PeerLink::RequestValues(ByteBuffer& stream) {
  // The client cannot tell whether the peer can reach this server; a port that could not be
  // listened on is retried here too, so that a connected pair recovers without a search.
  if (!server_.IsListening()) TryListen();
  TcpSocket socket;
  IoOutcome outcome = OpenExchange(socket);
  if (outcome == IoOutcome::Ok) {
    socket.SetDeadlineIn(settings_.ReadTimeout);
    outcome = socket.SendAll(ValuesRequest(), settings_.ReadTimeout);
  }
  if (outcome == IoOutcome::Ok) {
    socket.SetDeadlineIn(TransferAllowance(settings_.ReadTimeout, expectedFrameBytes_));
    outcome = socket.ReadToEnd(stream, wire::kMaxValuesAnswer, settings_.ReadTimeout);
    if (outcome == IoOutcome::Ok) error_ = LinkError::None;
  }
  if (IsSocketError(NoteOutgoing(outcome))) error_ = LinkError::ReadError;
}

void PeerLink::Disconnect() { error_ = LinkError::ConnectError; }

void PeerLink::SearchAgain() {
  SetMode(LinkMode::Searching);
  searchTimer_->SetEnabled(true);
}

void PeerLink::Stop() {
  searchTimer_->SetEnabled(false);
  server_.Stop();
}

IoOutcome PeerLink::OpenExchange(TcpSocket& socket) {
  if (!ValidPort(settings_.RemotePort)) return IoOutcome::Refused;
  // The peer's addresses are resolved once and kept; a connection that fails resolves them
  // again, so that a peer whose address changed is found at its new one.
  if (peerAddresses_.empty()) peerAddresses_ = ResolveIPv4Addresses(settings_.RemoteHost);
  IoOutcome outcome =
      socket.Connect(peerAddresses_, static_cast<uint16_t>(settings_.RemotePort), settings_.ConnectTimeout);
  if (outcome != IoOutcome::Ok) peerAddresses_.clear();
  std::string greeting;
  socket.SetDeadlineIn(settings_.ReadTimeout);
  if (outcome == IoOutcome::Ok) outcome = socket.ReadLine(greeting, settings_.ReadTimeout);
  if (outcome == IoOutcome::Ok && !wire::IsGreeting(greeting)) outcome = IoOutcome::ClosedByPeer;
  return outcome;
}

bool PeerLink::FetchPeerSection(const std::string& section, std::vector<std::string>& peerList) {
  TcpSocket socket;
  IoOutcome outcome = OpenExchange(socket);
  if (outcome == IoOutcome::Ok) outcome = ReadSectionAnswer(socket, section, peerList);
  return NoteOutgoing(outcome) == IoOutcome::Ok;
}

IoOutcome PeerLink::ReadSectionAnswer(TcpSocket& socket, const std::string& section,
                                      std::vector<std::string>& peerList) {
  ByteBuffer request;
  wire::AppendLine(request, wire::kSectionCommand);
  wire::AppendLine(request, section);
  std::array<uint8_t, 4> countBytes{};
  socket.SetDeadlineIn(settings_.ReadTimeout);
  IoOutcome outcome = socket.SendAll(request, settings_.ReadTimeout);
  if (outcome == IoOutcome::Ok) outcome = socket.ReadExact(countBytes, settings_.ReadTimeout);
  if (outcome != IoOutcome::Ok) return outcome;
  const int32_t count = wire::DecodeCount(countBytes);
  if (count > wire::kMaxSectionCount) return IoOutcome::TooLong;
  // The entries, as a whole, get the time a list of this count takes on a slow link.
  socket.SetDeadlineIn(TransferAllowance(settings_.ReadTimeout,
                                         static_cast<uint64_t>(std::max(count, 0)) * kLongestExpectedEntryBytes));
  for (int32_t i = 0; i < count; ++i) {
    std::string line;
    if (outcome = socket.ReadLine(line, settings_.ReadTimeout); outcome != IoOutcome::Ok) return outcome;
    peerList.push_back(std::move(line));
  }
  return IoOutcome::Ok;
}

IoOutcome PeerLink::NoteOutgoing(IoOutcome outcome) {
  if (outcome == IoOutcome::DeadlinePassed) ++outgoingCuts_;
  return outcome;
}

void PeerLink::TryListen() {
  if (server_.IsListening()) return;
  const std::string port = std::to_string(settings_.LocalPort);
  if (!ValidPort(settings_.LocalPort)) {
    listenFailure_ = "LocalPort " + port + ": not a port number";
    return;
  }
  const Status listened = server_.Listen(static_cast<uint16_t>(settings_.LocalPort));
  listenFailure_ = listened.ok() ? std::string() : "LocalPort " + port + ": " + listened.message();
}

void PeerLink::RefreshAllowedPeers() {
  std::vector<std::string> addresses = ResolveIPv4(settings_.RemoteHost);
  for (const std::string& name : settings_.AllowedPeers) {
    for (std::string& address : ResolveIPv4(name)) addresses.push_back(std::move(address));
  }
  MutexLock lock(serverMutex_);
  // A name that fails to resolve for a while keeps the addresses it had.
  if (!addresses.empty()) allowedAddresses_ = std::move(addresses);
}

std::string PeerLink::IniPath() const {
  MutexLock lock(serverMutex_);
  return iniPath_;
}

bool PeerLink::IsAllowedPeer(const std::string& address) const {
  MutexLock lock(serverMutex_);
  return std::find(allowedAddresses_.begin(), allowedAddresses_.end(), address) != allowedAddresses_.end();
}

void PeerLink::ServeConnection(TcpSocket& connection) {
  milliseconds wait;
  {
    MutexLock lock(serverMutex_);
    wait = serverWait_;
  }
  ByteBuffer greeting;
  wire::AppendLine(greeting, wire::kGreeting);
  std::string command;
  // The greeting and the whole request, a byte at a time or not, within one ReadTimeout: no
  // client holds a connection slot for longer before it is answered.
  connection.SetDeadlineIn(wait);
  IoOutcome outcome = connection.SendAll(greeting, wait);
  if (outcome == IoOutcome::Ok) outcome = connection.ReadLine(command, wait);
  if (outcome == IoOutcome::Ok) {
    command = wire::AsciiUpper(command);
    if (command == wire::kSectionCommand) {
      outcome = AnswerSection(connection, wait);
    } else if (command == wire::kValuesCommand) {
      outcome = AnswerValues(connection, wait);
    }
  }
  if (outcome == IoOutcome::DeadlinePassed) ++incomingCuts_;
  connection.DiscardUnreadInput(kMaxDiscardedBytes, wait);
}

IoOutcome PeerLink::SendAnswer(TcpSocket& connection, std::span<const uint8_t> answer, milliseconds wait) {
  connection.SetDeadlineIn(TransferAllowance(wait, answer.size()));
  return connection.SendLast(answer, wait);
}

IoOutcome PeerLink::AnswerSection(TcpSocket& connection, milliseconds wait) {
  std::string section;
  if (const IoOutcome outcome = connection.ReadLine(section, wait); outcome != IoOutcome::Ok) return outcome;
  std::vector<std::string> entries;
  if (wire::IsChannelSection(section)) {
    entries = IniFile(IniPath()).ReadSection(section);
    SharedLock lock(listRequestMutex_);
    if (onListRequest_) onListRequest_(section, entries);
  }
  BufferPool::Lease answer = answerBuffers_.Acquire();
  wire::AppendCount(answer.Bytes(), static_cast<int32_t>(entries.size()));
  for (const std::string& entry : entries) wire::AppendLine(answer.Bytes(), entry);
  // A list read and answered whole takes memory in proportion to the file, on this thread.
  if (!entries.empty()) server_.ReturnMemoryWhenIdle();
  return SendAnswer(connection, answer.Bytes(), wait);
}

IoOutcome PeerLink::AnswerValues(TcpSocket& connection, milliseconds wait) {
  BufferPool::Lease answer = answerBuffers_.Acquire();
  {
    SharedLock lock(valuesMutex_);
    if (onValues_) onValues_(answer.Bytes());
  }
  return SendAnswer(connection, answer.Bytes(), wait);
}

}  // namespace velkaro
