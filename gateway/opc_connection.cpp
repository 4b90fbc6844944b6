#include "gateway/opc_connection.h"

#include <mutex>
#include <string>
#include <utility>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "gateway/data_change_sink.h"

namespace velkaro::opc {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectRetry{2000};
constexpr milliseconds kReleaseWait{1000};
constexpr milliseconds kBeforeDiagnosticGroup{100};
constexpr milliseconds kExchangeInterval{100};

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

struct KindGroups {
  GroupId read;
  GroupId write;
};

KindGroups GroupsOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return {GroupId::ASynchronous, GroupId::AsincWrite};
    case ChannelKind::AsynchronousLoaded:
      return {GroupId::ASynchronousLoaded, GroupId::AsincWriteLoaded};
    case ChannelKind::Synchronous:
      break;
  }
  return {GroupId::Synchronous, GroupId::SincWrite};
}

ItemDef ActiveItem(std::string_view itemId, uint32_t clientHandle) {
  return {.accessPath = {}, .itemId = std::string(itemId), .active = true, .clientHandle = clientHandle,
          .requestedType = VT_EMPTY};
}

uint32_t ClientHandle(ChannelKind kind, uint32_t i) {
  return kind == ChannelKind::AsynchronousLoaded ? kLoadedClientHandleBase + i : i;
}

}  // namespace

OpcConnection::OpcConnection(GatewayState& state, EventLog& log, Clock& clock, EventLoop& loop,
                             OpcServerFactory& factory, Timer& exchangeTimer, std::function<void()> onConnected)
    : state_(state),
      log_(log),
      clock_(clock),
      loop_(loop),
      factory_(factory),
      exchangeTimer_(exchangeTimer),
      onConnected_(std::move(onConnected)) {
  for (size_t i = 0; i < kGroupCount; ++i) groups_[i].Name = kGroupSpecs[i].name;
}

HRESULT OpcConnection::AddOpcGroup(OpcGroupRecord& group) {
  std::shared_ptr<OpcGroup> created;
  HRESULT hr = E_FAIL;
  if (server_) {
    uint32_t revisedRate = 0;
    hr = server_->AddGroup(group.Name, true, static_cast<uint32_t>(state_.settings.TimeInterval), 0, 0.0f, 0,
                           group.ServerHandle, revisedRate, created);
  }
  // A server that reports success without a group object has not made one.
  if (Succeeded(hr) && !created) hr = E_FAIL;
  group.Group = Succeeded(hr) ? std::move(created) : nullptr;
  return hr;
}

HRESULT OpcConnection::AddOpcItems(OpcGroupRecord& group, std::span<const ItemDef> items,
                                   std::vector<uint32_t>& handles) {
  handles.clear();
  if (!group.Group) return E_FAIL;
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  const HRESULT call = group.Group->AddItems(items, results, errors);
  if (Failed(call)) return call;
  for (size_t i = 0; i < items.size(); ++i) {
    // A server that answers with fewer results or errors than items has not added the rest.
    if (i >= results.size() || i >= errors.size()) return E_FAIL;
    if (Failed(errors[i])) return errors[i];
    handles.push_back(results[i].serverHandle);
  }
  return S_OK;
}

HRESULT OpcConnection::AdviseOpcGroup(OpcGroupRecord& group, std::shared_ptr<AdviseSink> sink,
                                      uint32_t& connection) {
  connection = 0;
  if (!group.Group) return E_FAIL;
  const HRESULT hr = group.Group->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, std::move(sink), connection);
  if (Failed(hr)) connection = 0;
  return hr;
}

HRESULT OpcConnection::UnadviseOpcGroup(OpcGroupRecord& group, uint32_t connection) {
  if (!group.Group) return E_FAIL;
  return group.Group->DUnadvise(connection);
}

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

bool OpcConnection::TryConnectOnce() {
  server_.reset();
  std::shared_ptr<OpcServer> created;
  const HRESULT hr = factory_.Create(state_.settings.ServerProgID, created);
  if (Failed(hr) || !created) {
    stopConnecting_ = false;
    SetStatusFlag(state_, StatusFlag::OpcConnected, false);
    log_.LogEvent(W1251(event_line::kOpcNotCreated));
    return false;
  }
  server_ = std::move(created);
  statusUnsupported_ = false;
  stopConnecting_ = true;
  clock_.Sleep(kBeforeDiagnosticGroup);
  if (AddDiagnosticGroup()) return true;
  stopConnecting_ = false;
  return false;
}

bool OpcConnection::AddDiagnosticGroup() {
  OpcGroupRecord& group = Group(GroupId::Diagnostic);
  if (Failed(AddOpcGroup(group))) {
    LogGroupFailure(GroupId::Diagnostic);
    return false;
  }
  DiagnosticSet& diagnostic = state_.Diagnostic;
  const AddedItems added = AddTableItems(
      GroupId::Diagnostic, diagnostic.DiagnosticTable, diagnostic.Count,
      [&diagnostic](uint32_t i) { return diagnostic.Item(i); }, [](uint32_t i) { return i; }, &ChannelEntry::ReadHandle);
  if (!added.all) return false;
  addedChannelCount_ = diagnostic.Count;
  return true;
}

void OpcConnection::ReconnectOpc() {
  stopConnecting_ = false;
  if (ConnectOpc() && server_ && HasStatusFlag(state_, StatusFlag::TcpConnected)) CreateChannelGroups();
}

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
  if (!shutDown_) ReconnectOpc();
  recovering_ = false;
}

void OpcConnection::CreateChannelGroups() {
  exchangeTimer_.SetInterval(milliseconds{0});
  exchangeTimer_.SetEnabled(false);
  bool groupsCreated;
  {
    MutexLock lock(state_.ExchangeLock);
    groupsCreated = state_.GroupsCreated;
  }
  if (!groupsCreated) {
    loop_.ProcessPendingOnce();
    {
      MutexLock lock(state_.ExchangeLock);
      state_.LoadedAdvised = false;
      state_.GroupsReady = 0;
    }
    addedChannelCount_ = state_.Diagnostic.Count;
    if (state_.Asynchronous.Count > 0 && !CreateKindGroups(ChannelKind::Asynchronous)) return;
    if (state_.AsynchronousLoaded.Count > 0 && !CreateKindGroups(ChannelKind::AsynchronousLoaded)) return;
    if (!CreateKindGroups(ChannelKind::Synchronous)) return;
  }
  FinishChannelGroups();
}

bool OpcConnection::CreateKindGroups(ChannelKind kind) {
  const KindGroups groups = GroupsOf(kind);
  switch (AddGroupWithItems(groups.read, kind, false)) {
    case StepResult::GroupFailed:
      return false;
    case StepResult::ItemFailed:
      RemoveGroup(groups.read);
      return false;
    case StepResult::Done:
      break;
  }
  if (kind == ChannelKind::Asynchronous) {
    asyncSink_ = NewSink(DataChangeSink::FirstNotification::Ordinary);
    if (Failed(AdviseOpcGroup(Group(groups.read), asyncSink_, asyncConnection_)))
      log_.LogEvent(W1251(event_line::kAsyncAdviseFailed));
  }
  if (kind == ChannelKind::AsynchronousLoaded) {
    state_.ResendBatch = (state_.AsynchronousLoaded.Count / 100) * state_.settings.AddSendPercent;
    state_.ResendPosition = 0;
  }
  switch (AddGroupWithItems(groups.write, kind, true)) {
    case StepResult::GroupFailed:
      return false;
    case StepResult::ItemFailed:
      RemoveGroup(groups.write);
      RemoveGroup(groups.read);
      if (kind == ChannelKind::Asynchronous) UnadviseOpcGroup(Group(groups.read), asyncConnection_);
      if (kind == ChannelKind::AsynchronousLoaded) UnadviseOpcGroup(Group(groups.read), loadedConnection_);
      return false;
    case StepResult::Done:
      break;
  }
  return true;
}

OpcConnection::StepResult OpcConnection::AddGroupWithItems(GroupId id, ChannelKind kind, bool writeItems) {
  OpcGroupRecord& group = Group(id);
  if (Failed(AddOpcGroup(group))) {
    LogGroupFailure(id);
    return StepResult::GroupFailed;
  }
  const ChannelSet& set = state_.Channels(kind);
  const auto itemOf = [&set, writeItems](uint32_t i) { return writeItems ? set.DestinationItem(i) : set.SourceItem(i); };
  const auto clientHandleOf = [kind](uint32_t i) { return ClientHandle(kind, i); };
  const AddedItems added = AddTableItems(id, state_.Channels(kind).LocalTable, set.Count, itemOf, clientHandleOf,
                                         writeItems ? &ChannelEntry::WriteHandle : &ChannelEntry::ReadHandle);
  addedChannelCount_ += added.count;
  return added.all ? StepResult::Done : StepResult::ItemFailed;
}

OpcConnection::AddedItems OpcConnection::AddTableItems(GroupId id, std::vector<ChannelEntry>& table,
                                                       const uint32_t& count, const ItemOf& itemOf,
                                                       const ClientHandleOf& clientHandleOf,
                                                       uint32_t ChannelEntry::*handle) {
  OpcGroupRecord& group = Group(id);
  AddedItems added;
  std::vector<ItemDef> batch;
  std::vector<uint32_t> handles;
  // The count and the table are re-read for every call: they are only resized together, and
  // only positions the table still has after a call take its handles.
  for (uint32_t start = 0; start < count && start < table.size();) {
    batch.clear();
    for (uint32_t i = start; i < count && i < table.size() && batch.size() < kItemsPerAddCall; ++i)
      batch.push_back(ActiveItem(itemOf(i), clientHandleOf(i)));
    const HRESULT hr = AddOpcItems(group, batch, handles);
    for (size_t j = 0; j < handles.size() && start + j < table.size(); ++j) table[start + j].*handle = handles[j];
    added.count += static_cast<uint32_t>(handles.size());
    if (Failed(hr)) {
      LogItemFailure(id, batch[handles.size()].itemId);
      added.all = false;
      return added;
    }
    start += static_cast<uint32_t>(batch.size());
  }
  return added;
}

void OpcConnection::FinishChannelGroups() {
  exchangeTimer_.SetInterval(kExchangeInterval);
  exchangeTimer_.SetEnabled(true);
  log_.LogEvent(W1251(event_line::kChannelsAdded) + std::to_string(addedChannelCount_) + W1251(event_line::kChannelsAddedTail));
  MutexLock lock(state_.ExchangeLock);
  state_.GroupsReady = 1;
  state_.GroupsCreated = true;
  ArmAlignment(state_);
}

void OpcConnection::ReleaseOpc(milliseconds wait) {
  if (server_) {
    RemoveGroup(GroupId::AsincWriteLoaded);
    RemoveGroup(GroupId::ASynchronousLoaded);
    UnadviseOpcGroup(Group(GroupId::ASynchronousLoaded), loadedConnection_);
    RemoveGroup(GroupId::AsincWrite);
    RemoveGroup(GroupId::ASynchronous);
    UnadviseOpcGroup(Group(GroupId::ASynchronous), asyncConnection_);
    RemoveGroup(GroupId::SincWrite);
    RemoveGroup(GroupId::Synchronous);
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
  loadedSink_ = NewSink(by == LoadedSubscription::Slave ? DataChangeSink::FirstNotification::RecordsLoadedBaseline
                                                         : DataChangeSink::FirstNotification::Ordinary);
  if (Failed(AdviseOpcGroup(Group(GroupId::ASynchronousLoaded), loadedSink_, loadedConnection_))) {
    log_.LogEvent(W1251(event_line::kLoadedAdviseFailed));
    return false;
  }
  return true;
}

bool OpcConnection::ServerAnswers() {
  if (!server_ || statusUnsupported_) return true;
  ServerStatus status;
  const HRESULT hr = server_->GetStatus(status);
  if (hr == E_NOTIMPL) statusUnsupported_ = true;
  return Succeeded(hr) || hr == E_NOTIMPL;
}

void OpcConnection::Shutdown() {
  stopConnecting_ = true;
  shutDown_ = true;
  server_.reset();
}

void OpcConnection::RemoveGroup(GroupId id) {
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

void OpcConnection::DispatchThenWaitUntil(milliseconds wait) {
  const SteadyTime noted = clock_.SteadyNow();
  loop_.ProcessPendingOnce();
  const auto elapsed = clock_.SteadyNow() - noted;
  if (elapsed < wait) clock_.Sleep(std::chrono::ceil<milliseconds>(wait - elapsed));
}

std::shared_ptr<AdviseSink> OpcConnection::NewSink(DataChangeSink::FirstNotification first) {
  return std::make_shared<DataChangeSink>(state_, log_, first);
}

}  // namespace velkaro::opc
