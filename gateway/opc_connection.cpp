/*
 * Connects the gateway to its local OPC server and builds the server's groups from the channel
 * tables in the shared gateway state. ConnectOpc retries TryConnectOnce, which creates the server
 * through the factory and adds the Diagnostic group; once the TCP link is up, CreateChannelGroups
 * adds a read and a write group per kind, in batches, and hands the exchange timer back.
 * ReleaseOpc, RecoverOpc and RecreateChannelGroups tear groups down and rebuild them. The exchange
 * flags in state_ are written only under ExchangeLock. Item refusals are remembered per group
 * between creations, so each refused item is logged once per run.
 */
#include "gateway/opc_connection.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "gateway/data_change_sink.h"

namespace velkaro {

namespace {

using std::chrono::milliseconds;

// Minimum spacing of connection attempts, counted from before the dispatch in
// DispatchThenWaitUntil.
constexpr milliseconds kConnectRetry{2000};
// Wait that RecoverOpc passes to ReleaseOpc before connecting again.
constexpr milliseconds kReleaseWait{1000};
// Pause between creating the server and adding its Diagnostic group; Clock::Sleep dispatches
// nothing.
constexpr milliseconds kBeforeDiagnosticGroup{100};
// Exchange timer interval once the channel groups are ready.
constexpr milliseconds kExchangeInterval{100};

// name is the group's name on the server, taken into OpcGroupRecord::Name by the constructor.
struct GroupSpec {
  const char* name;
  const char* label;  // UTF-8; the failure lines name the group by it
};

// Indexed by GroupId.
constexpr GroupSpec kGroupSpecs[kGroupCount] = {
    {"Diagnostic", "Диагностические"},
    {"ASynchronous", "Асинхронные-Чтение"},
    {"AsincWrite", "Асинхронные-Запись"},
    {"ASynchronousLoaded", "Асинх.загр.-Чтение"},
    {"AsincWriteLoaded", "Асинх.загр.-Запись"},
    {"Synchronous", "Синхронные-Чтение"},
    {"SincWrite", "Синхронные-Запись"},
};

// The read and write group that hold the channels of one kind.
struct KindGroups {
  GroupId read;
  GroupId write;
};

// Synchronous leaves the switch and reaches the final return, which also covers any value the
// switch does not list.
KindGroups GroupsOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return {GroupId::AsynchronousRead, GroupId::AsynchronousWrite};
    case ChannelKind::AsynchronousLoaded:
      return {GroupId::LoadedRead, GroupId::LoadedWrite};
    case ChannelKind::Synchronous:
      break;
  }
  return {GroupId::SynchronousRead, GroupId::SynchronousWrite};
}

// One active item with no access path; VT_EMPTY asks the server for the item's canonical type.
opc::ItemDef ActiveItem(std::string_view itemId, uint32_t clientHandle) {
  return {.accessPath = {}, .itemId = std::string(itemId), .active = true, .clientHandle = clientHandle,
          .requestedType = VT_EMPTY};
}

// Loaded channel 5 gets client handle 1000005, while channel 5 of the other kinds gets 5.
uint32_t ClientHandle(ChannelKind kind, uint32_t i) {
  return kind == ChannelKind::AsynchronousLoaded ? kLoadedClientHandleBase + i : i;
}

}  // namespace

OpcConnection::OpcConnection(GatewayState& state, EventLog& log, Clock& clock, EventLoop& loop,
                             opc::OpcServerFactory& factory, Timer& exchangeTimer, std::function<void()> onConnected)
    : state_(state),
      log_(log),
      clock_(clock),
      loop_(loop),
      factory_(factory),
      exchangeTimer_(exchangeTimer),
      onConnected_(std::move(onConnected)) {
  // groups_ follows GroupId order, as kGroupSpecs does, so each record takes the name of its own
  // row.
  for (size_t i = 0; i < kGroupCount; ++i) groups_[i].Name = kGroupSpecs[i].name;
}

// The group is added active, at the configured TimeInterval as its update rate; the server writes
// its handle into ServerHandle.
opc::HRESULT OpcConnection::AddOpcGroup(OpcGroupRecord& group) {
  std::shared_ptr<opc::OpcGroup> created;
  opc::HRESULT hr = opc::E_FAIL;
  if (server_) {
    uint32_t revisedRate = 0;
    hr = server_->AddGroup(group.Name, true, static_cast<uint32_t>(state_.settings.TimeInterval), 0, 0.0f, 0,
                           group.ServerHandle, revisedRate, created);
  }
  // A server that reports success without a group object has not made one.
  if (opc::Succeeded(hr) && !created) hr = opc::E_FAIL;
  group.Group = opc::Succeeded(hr) ? std::move(created) : nullptr;
  return hr;
}

// handles and errors are filled before the call, so a failed call or a short answer leaves 0 /
// E_FAIL. With 1000 items and 998 results, the last two stay that way.
opc::HRESULT OpcConnection::AddOpcItems(OpcGroupRecord& group, std::span<const opc::ItemDef> items,
                                        std::vector<uint32_t>& handles, std::vector<opc::HRESULT>& errors) {
  handles.assign(items.size(), 0);
  errors.assign(items.size(), opc::E_FAIL);
  if (!group.Group) return opc::E_FAIL;
  std::vector<opc::ItemResult> results;
  std::vector<opc::HRESULT> itemErrors;
  const opc::HRESULT call = group.Group->AddItems(items, results, itemErrors);
  if (opc::Failed(call)) return call;
  // A server that answers with fewer results or errors than items has not added the rest.
  const size_t answered = std::min({items.size(), results.size(), itemErrors.size()});
  for (size_t i = 0; i < answered; ++i) {
    errors[i] = itemErrors[i];
    if (opc::Succeeded(itemErrors[i])) handles[i] = results[i].serverHandle;
  }
  return call;
}

opc::HRESULT OpcConnection::AdviseOpcGroup(OpcGroupRecord& group, std::shared_ptr<opc::AdviseSink> sink,
                                           uint32_t& connection) {
  connection = 0;
  if (!group.Group) return opc::E_FAIL;
  const opc::HRESULT hr =
      group.Group->DAdvise(opc::cfOpcStmFormatDataTime, opc::ADVF_PRIMEFIRST, std::move(sink), connection);
  // A failed DAdvise leaves no connection number that a later UnadviseOpcGroup could use.
  if (opc::Failed(hr)) connection = 0;
  return hr;
}

opc::HRESULT OpcConnection::UnadviseOpcGroup(OpcGroupRecord& group, uint32_t connection) {
  if (!group.Group) return opc::E_FAIL;
  return group.Group->DUnadvise(connection);
}

// Each failed attempt clears OpcConnected and dispatches before waiting, so a stop coming from a
// nested command ends the loop at its next test.
bool OpcConnection::ConnectOpc() {
  while (!stopConnecting_) {
    if (TryConnectOnce()) {
      log_.LogEvent(W1251(event_line::kOpcConnected));
      SetStatusFlag(state_, StatusFlag::OpcConnected, true);
      if (onConnected_) onConnected_();
      return true;
    }
    SetStatusFlag(state_, StatusFlag::OpcConnected, false);
    DispatchThenWaitUntil(kConnectRetry);
  }
  return false;
}

// The previous server is dropped first, so a failed creation leaves server_ empty.
bool OpcConnection::TryConnectOnce() {
  server_.reset();
  std::shared_ptr<opc::OpcServer> created;
  const opc::HRESULT hr = factory_.Create(state_.settings.ServerProgID, created);
  // The flag is cleared here, so only a stop set during the following dispatch can end ConnectOpc.
  if (opc::Failed(hr) || !created) {
    stopConnecting_ = false;
    SetStatusFlag(state_, StatusFlag::OpcConnected, false);
    log_.LogEvent(W1251(event_line::kOpcNotCreated));
    LogCreateFailure();
    return false;
  }
  // A created server ends the run of failed attempts, so the next failure's cause is logged again.
  createFailureLogged_.clear();
  server_ = std::move(created);
  statusUnsupported_ = false;
  // The flag stays true after a successful connection, so a further ConnectOpc returns false at
  // once until ReconnectOpc clears it.
  stopConnecting_ = true;
  clock_.Sleep(kBeforeDiagnosticGroup);
  if (AddDiagnosticGroup()) return true;
  stopConnecting_ = false;
  return false;
}

void OpcConnection::LogCreateFailure() {
  const opc::CreateFailure failure = factory_.LastFailure();
  if (failure.call.empty()) return;
  const std::string line = W1251(std::string(event_line::kOpcNotCreatedCall) + failure.call +
                                 std::string(event_line::kOpcNotCreatedResult) + opc::HexText(failure.result));
  // Identical causes in consecutive attempts give one detail line. A new cause replaces the
  // remembered one.
  if (line == createFailureLogged_) return;
  createFailureLogged_ = line;
  log_.LogEventDetail(line);
}

bool OpcConnection::AddDiagnosticGroup() {
  OpcGroupRecord& group = Group(GroupId::Diagnostic);
  if (opc::Failed(AddOpcGroup(group))) {
    LogGroupFailure(GroupId::Diagnostic);
    return false;
  }
  DiagnosticSet& diagnostic = state_.Diagnostic;
  // The Diagnostic items get client handles equal to their positions and fill only the read
  // fields.
  diagnosticItemsAdded_ = AddTableItems(
      GroupId::Diagnostic, diagnostic.DiagnosticTable, diagnostic.Count,
      [&diagnostic](uint32_t i) { return diagnostic.Item(i); }, [](uint32_t i) { return i; }, &ChannelEntry::ReadHandle,
      &ChannelEntry::ReadRefused);
  // Channel groups count their items on top of the Diagnostic ones, and each re-creation starts
  // again from this number.
  addedChannelCount_ = diagnosticItemsAdded_;
  return true;
}

void OpcConnection::ReconnectOpc() {
  stopConnecting_ = false;
  if (ConnectOpc() && server_ && HasStatusFlag(state_, StatusFlag::TcpConnected)) CreateChannelGroups();
}

// The start time is reset before the release, so frames built during the release dispatch already
// carry the new run.
void OpcConnection::RecoverOpc() {
  if (recovering_) return;
  recovering_ = true;
  log_.LogEvent(W1251(event_line::kOpcLost));
  {
    MutexLock lock(state_.ExchangeLock);
    state_.StartTime = clock_.Now();
    state_.StartSteady = clock_.SteadyNow();
  }
  ReleaseOpc(kReleaseWait);
  // A Shutdown during the release dispatch leaves the server down.
  if (!shutDown_) ReconnectOpc();
  recovering_ = false;
}

// The timer is stopped before anything dispatches, so no exchange tick runs against groups that
// are half made.
void OpcConnection::CreateChannelGroups() {
  exchangeTimer_.SetInterval(milliseconds{0});
  exchangeTimer_.SetEnabled(false);
  bool groupsCreated;
  {
    MutexLock lock(state_.ExchangeLock);
    groupsCreated = state_.GroupsCreated;
  }
  // When GroupsCreated is already set, only the timer, the line and the flags are redone.
  if (!groupsCreated) {
    if (!server_) return;
    // Runs pending messages once before building; a stop handled here drops server_, and the test
    // after the calls sees it.
    loop_.ProcessPendingOnce();
    {
      MutexLock lock(state_.ExchangeLock);
      state_.LoadedAdvised = false;
      state_.GroupsReady = 0;
    }
    addedChannelCount_ = diagnosticItemsAdded_;
    if (state_.Asynchronous.Count > 0) CreateKindGroups(ChannelKind::Asynchronous);
    if (state_.AsynchronousLoaded.Count > 0) CreateKindGroups(ChannelKind::AsynchronousLoaded);
    // Synchronous groups are made even without synchronous channels, while the other kinds need at
    // least one channel.
    CreateKindGroups(ChannelKind::Synchronous);
    // A stop or a recovery in a dispatch made during the calls has dropped the server.
    if (!server_) return;
  }
  FinishChannelGroups();
}

// GroupsCreated is cleared so that CreateChannelGroups rebuilds the groups instead of only
// restarting the timer.
void OpcConnection::RecreateChannelGroups() {
  if (!server_) return;
  RemoveChannelGroups();
  {
    MutexLock lock(state_.ExchangeLock);
    state_.GroupsCreated = false;
  }
  CreateChannelGroups();
}

void OpcConnection::CreateKindGroups(ChannelKind kind) {
  const KindGroups groups = GroupsOf(kind);
  // Only the Asynchronous read group is subscribed here; the loaded group waits for
  // AdviseLoadedGroup.
  const bool readGroup = AddGroupWithItems(groups.read, kind, false);
  if (kind == ChannelKind::Asynchronous && readGroup) {
    asyncSink_ = NewSink(DataChangeSink::FirstNotification::Ordinary);
    if (opc::Failed(AdviseOpcGroup(Group(groups.read), asyncSink_, asyncConnection_)))
      log_.LogEvent(W1251(event_line::kAsyncAdviseFailed));
  }
  if (kind == ChannelKind::AsynchronousLoaded) {
    // Integer division comes first: 2500 channels at 10 % give 25 * 10 = 250, and fewer than 100
    // channels give 0.
    state_.ResendBatch = (state_.AsynchronousLoaded.Count / 100) * state_.settings.AddSendPercent;
    state_.ResendPosition = 0;
  }
  // A write group the server refused has its line written; its channels are not written.
  static_cast<void>(AddGroupWithItems(groups.write, kind, true));
}

// Items are walked even when the group was not created, so that AddTableItems marks every one of
// them refused, without a line each.
bool OpcConnection::AddGroupWithItems(GroupId id, ChannelKind kind, bool writeItems) {
  OpcGroupRecord& group = Group(id);
  const bool created = opc::Succeeded(AddOpcGroup(group));
  if (!created) LogGroupFailure(id);
  ChannelSet& set = state_.Channels(kind);
  const auto itemOf = [&set, writeItems](uint32_t i) { return writeItems ? set.DestinationItem(i) : set.SourceItem(i); };
  const auto clientHandleOf = [kind](uint32_t i) { return ClientHandle(kind, i); };
  addedChannelCount_ += AddTableItems(id, set.LocalTable, set.Count, itemOf, clientHandleOf,
                                      writeItems ? &ChannelEntry::WriteHandle : &ChannelEntry::ReadHandle,
                                      writeItems ? &ChannelEntry::WriteRefused : &ChannelEntry::ReadRefused);
  if (!writeItems) {
    // A channel whose read item was refused has no value, whatever it held before.
    MutexLock lock(state_.ExchangeLock);
    // Clearing under the lock keeps the frame builder from reading values of channels that are now
    // refused.
    for (uint32_t i = 0; i < set.LocalTable.size(); ++i)
      if (set.LocalTable[i].ReadRefused) set.ClearLocalValue(i);
  }
  return created;
}

uint32_t OpcConnection::AddTableItems(GroupId id, std::vector<ChannelEntry>& table, const uint32_t& count,
                                      const ItemOf& itemOf, const ClientHandleOf& clientHandleOf,
                                      uint32_t ChannelEntry::*handle, bool ChannelEntry::*refused) {
  OpcGroupRecord& group = Group(id);
  // A group the server did not create keeps the refusals of its last creation for the next.
  std::set<std::string> refusedBefore;
  // Only a created group swaps out its old set, so it refills with this creation's refusals. A
  // group that was not created keeps the previous set for the next attempt.
  if (group.Group) refusedBefore = std::exchange(refusedItems_[static_cast<size_t>(id)], {});
  bool takesItems = group.Group != nullptr;
  uint32_t added = 0;
  std::vector<opc::ItemDef> batch;
  std::vector<uint32_t> handles;
  std::vector<opc::HRESULT> errors;
  // The count and the table are re-read for every call: they are only resized together, and
  // only positions the table still has after a call take its handles.
  for (uint32_t start = 0; start < count && start < table.size();) {
    batch.clear();
    for (uint32_t i = start; i < count && i < table.size() && batch.size() < kItemsPerAddCall; ++i)
      batch.push_back(ActiveItem(itemOf(i), clientHandleOf(i)));
    bool callRefused = !takesItems;
    // After a failed call, takesItems stays false, so the remaining batches are marked refused
    // without calls or lines.
    if (takesItems && opc::Failed(AddOpcItems(group, batch, handles, errors))) {
      NoteRefusal(id, batch.front().itemId, refusedBefore);
      takesItems = false;
      callRefused = true;
    }
    for (size_t j = 0; j < batch.size() && start + j < table.size(); ++j) {
      ChannelEntry& entry = table[start + j];
      const bool taken = !callRefused && opc::Succeeded(errors[j]);
      entry.*handle = taken ? handles[j] : 0;
      entry.*refused = !taken;
      if (taken) ++added;
      else if (!callRefused) NoteRefusal(id, batch[j].itemId, refusedBefore);
    }
    start += static_cast<uint32_t>(batch.size());
  }
  return added;
}

// The item is always recorded for the next creation but logged only if the last creation did not
// refuse it. Refused both times means no line, while added then refused logs again.
void OpcConnection::NoteRefusal(GroupId id, const std::string& itemId, const std::set<std::string>& refusedBefore) {
  refusedItems_[static_cast<size_t>(id)].insert(itemId);
  if (!refusedBefore.contains(itemId)) LogItemFailure(id, itemId);
}

// The timer restarts before the flags are set, and everything after the log line runs under the
// lock so the frame builder sees the flags and the alignment change together.
void OpcConnection::FinishChannelGroups() {
  exchangeTimer_.SetInterval(kExchangeInterval);
  exchangeTimer_.SetEnabled(true);
  log_.LogEvent(W1251(event_line::kChannelsAdded) + std::to_string(addedChannelCount_) + W1251(event_line::kChannelsAddedTail));
  MutexLock lock(state_.ExchangeLock);
  state_.GroupsReady = 1;
  state_.GroupsCreated = true;
  ArmAlignment(state_);
}

// Write groups are removed before read groups; the calls rely on the ServerHandle values stored at
// the last creation.
void OpcConnection::RemoveChannelGroups() {
  RemoveGroup(GroupId::LoadedWrite);
  RemoveGroup(GroupId::LoadedRead);
  // A subscription that cannot be ended dies with its group; the sink retires below.
  static_cast<void>(UnadviseOpcGroup(Group(GroupId::LoadedRead), loadedConnection_));
  RemoveGroup(GroupId::AsynchronousWrite);
  RemoveGroup(GroupId::AsynchronousRead);
  static_cast<void>(UnadviseOpcGroup(Group(GroupId::AsynchronousRead), asyncConnection_));
  RemoveGroup(GroupId::SynchronousWrite);
  RemoveGroup(GroupId::SynchronousRead);
  // A notification already on its way names channels by positions that may not hold anymore.
  if (asyncSink_) asyncSink_->Retire();
  if (loadedSink_) loadedSink_->Retire();
}

// Without a server no group is removed, but the flag, GroupsCreated and the wait still apply.
void OpcConnection::ReleaseOpc(milliseconds wait) {
  if (server_) {
    RemoveChannelGroups();
    server_.reset();
  }
  SetStatusFlag(state_, StatusFlag::OpcConnected, false);
  {
    MutexLock lock(state_.ExchangeLock);
    state_.GroupsCreated = false;
  }
  DispatchThenWaitUntil(wait);
}

bool OpcConnection::AdviseLoadedGroup(LoadedSubscription by) {
  // Without loaded channels no group was made: there is nothing to subscribe, and nothing failed.
  if (state_.AsynchronousLoaded.Count == 0) return false;
  // Only the slave's subscription takes its first notification as the loaded baseline.
  loadedSink_ = NewSink(by == LoadedSubscription::Slave ? DataChangeSink::FirstNotification::RecordsLoadedBaseline
                                                         : DataChangeSink::FirstNotification::Ordinary);
  if (opc::Failed(AdviseOpcGroup(Group(GroupId::LoadedRead), loadedSink_, loadedConnection_))) {
    log_.LogEvent(W1251(event_line::kLoadedAdviseFailed));
    return false;
  }
  return true;
}

bool OpcConnection::ServerAnswers() {
  // A missing server or one known not to implement GetStatus counts as answering without a call.
  if (!server_ || statusUnsupported_) return true;
  opc::ServerStatus status;
  const opc::HRESULT hr = server_->GetStatus(status);
  if (hr == opc::E_NOTIMPL) statusUnsupported_ = true;
  return opc::Succeeded(hr) || hr == opc::E_NOTIMPL;
}

// The server is dropped without removing groups, and shutDown_ stops RecoverOpc from connecting
// again after its release.
void OpcConnection::Shutdown() {
  stopConnecting_ = true;
  shutDown_ = true;
  server_.reset();
}

void OpcConnection::RemoveGroup(GroupId id) {
  // The removal is not forced, and its result is ignored.
  if (server_) server_->RemoveGroup(Group(id).ServerHandle, false);
}

void OpcConnection::LogGroupFailure(GroupId id) {
  const GroupSpec& row = kGroupSpecs[static_cast<size_t>(id)];
  log_.LogEvent(W1251(std::string(event_line::kGroupNotCreated) + row.label + "\""));
}

void OpcConnection::LogItemFailure(GroupId id, std::string_view itemId) {
  const GroupSpec& row = kGroupSpecs[static_cast<size_t>(id)];
  log_.LogEvent(W1251(event_line::kItemNotAdded) + std::string(itemId) +
                W1251(std::string(event_line::kItemNotAddedGroup) + row.label + "\""));
}

// If wait is 2000 ms and the dispatch took 300 ms, it sleeps 1700 ms; a dispatch that takes longer
// than wait means no sleep. The remainder is rounded up to whole milliseconds.
void OpcConnection::DispatchThenWaitUntil(milliseconds wait) {
  const SteadyTime noted = clock_.SteadyNow();
  loop_.ProcessPendingOnce();
  const auto elapsed = clock_.SteadyNow() - noted;
  if (elapsed < wait) clock_.Sleep(std::chrono::ceil<milliseconds>(wait - elapsed));
}

// Each subscription gets a new sink, so retiring an old one does not touch its successor.
std::shared_ptr<DataChangeSink> OpcConnection::NewSink(DataChangeSink::FirstNotification first) {
  return std::make_shared<DataChangeSink>(state_, log_, first);
}

}  // namespace velkaro
