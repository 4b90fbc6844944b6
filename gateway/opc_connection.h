// The gateway's connection to its local OPC server: the server object created from the
// configured ProgID (retried every 2000 ms), the "Diagnostic" group made at connection, and the
// six channel groups (a read and a write group per channel kind) made once the peer is found.
//
// Group table (name, kind, client handle of channel i, label in failure lines):
//   "Diagnostic"          Diagnostic          i            "Диагностические"
//   "ASynchronous"        Asynchronous read   i            "Асинхронные-Чтение"   (subscribed at creation)
//   "AsincWrite"          Asynchronous write  i            "Асинхронные-Запись"
//   "ASynchronousLoaded"  Loaded read         1000000 + i  "Асинх.загр.-Чтение"   (subscribed by AdviseLoadedGroup)
//   "AsincWriteLoaded"    Loaded write        1000000 + i  "Асинх.загр.-Запись"
//   "Synchronous"         Synchronous read    i            "Синхронные-Чтение"
//   "SincWrite"           Synchronous write   i            "Синхронные-Запись"
// Read items are SourceItem(i), write items DestinationItem(i), both sent to the server as the
// configuration file's Windows-1251 bytes. Server handles go into LocalTable[i].ReadHandle /
// WriteHandle, and DiagnosticTable[i].ReadHandle for the Diagnostic items.
//
// One bad item stops only itself. An item the server refuses is left out of its group and marked
// (ChannelEntry::ReadRefused or WriteRefused): it is neither read nor written, and a channel whose
// read item was refused has no value and puts no record into a frame. Every other item and every
// other group is created, and "Добавлено N каналов" counts the items added. The refusal is logged
// ("Невозможно добавить канал ...") once per run of refusals: not again while the item stays
// refused through the re-creations after lost servers or changed lists (an operator who was told
// once is not told at every reconnection), again once it was added and is refused anew. A group
// the server does not create is logged at each attempt; its items count as refused, without a line
// each. A failed AddItems call (the server refused the call, not an item) is logged with the call's
// first item, and the group takes no further items. Every re-creation tries everything again.
//
// Threads: main thread only. ConnectOpc, CreateChannelGroups and ReleaseOpc handle the pending
// messages once (EventLoop::ProcessPendingOnce), so timer ticks, commands and data-change
// notifications may run nested inside them; their waits (Clock::Sleep) handle none.
//
// State and locks: every field here is main-thread only. Of the gateway state, the exchange flags
// GroupsReady, GroupsCreated, AwaitFirstValues and LoadedAdvised and the start time are written
// under state.ExchangeLock (the frame builder reads them); handles, ResendBatch and ResendPosition are
// main-thread only. StatusFlags change only through SetStatusFlag. No lock is held across an OPC
// call.
//
// Failures are HRESULTs for the thin operations and event-log lines for the others; nothing
// throws. The state, log, clock, loop, factory and timer given at construction must outlive
// this object and every sink it subscribes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/event_loop.h"
#include "gateway/data_change_sink.h"
#include "gateway/gateway_state.h"
#include "opc/opc_server.h"
#include "log/event_log.h"

namespace velkaro {

// The groups by what they hold; their names on the server are those of the table above.
enum class GroupId : uint8_t {
  Diagnostic,
  AsynchronousRead,
  AsynchronousWrite,
  LoadedRead,
  LoadedWrite,
  SynchronousRead,
  SynchronousWrite,
};
inline constexpr size_t kGroupCount = 7;

// Items added to a group in one AddItems call at the most. One call per item made re-adding
// 400,006 items after a lost server take half a minute (and minutes where a call costs a
// millisecond); the per-item results keep the first failing item known.
inline constexpr size_t kItemsPerAddCall = 1000;

// Client handles of the AsynchronousLoaded items start here; the data-change sink routes by it.
inline constexpr uint32_t kLoadedClientHandleBase = 1000000;

// Who subscribes the "ASynchronousLoaded" read group. The slave step's subscription takes its
// first notification as the loaded kind's baseline (see gateway/alignment.h).
enum class LoadedSubscription { Master, Slave };

// One group of the table. The record keeps its reference and handle after the group is removed;
// creating the group again overwrites both.
struct OpcGroupRecord {
  std::string Name;
  std::shared_ptr<opc::OpcGroup> Group;  // empty when the last AddGroup failed
  uint32_t ServerHandle = 0;
};

class OpcConnection {
 public:
  // exchangeTimer is the exchange timer, stopped and restarted by CreateChannelGroups. onConnected runs when
  // ConnectOpc has set up the server and its Diagnostic group (the program enables the
  // supervision timer and starts the peer link there).
  OpcConnection(GatewayState& state, EventLog& log, Clock& clock, EventLoop& loop, opc::OpcServerFactory& factory,
                Timer& exchangeTimer, std::function<void()> onConnected);

  OpcConnection(const OpcConnection&) = delete;
  OpcConnection& operator=(const OpcConnection&) = delete;

  // Thin operations. AddOpcGroup fills the record (reference emptied on failure; E_FAIL without
  // a server). AddOpcItems adds items in one AddItems call; handles and errors receive one entry
  // per item: the server handle (0 when the item was not added) and the item's error (E_FAIL for
  // an item the server gave no result for, and for every item of a failed call); the result is
  // the call's HRESULT. AdviseOpcGroup subscribes sink with
  // "OPCSTMFORMATDATATIME" and ADVF_PRIMEFIRST; connection is 0 unless it succeeds. A record
  // without a group reference fails with E_FAIL.
  [[nodiscard]] opc::HRESULT AddOpcGroup(OpcGroupRecord& group);
  [[nodiscard]] opc::HRESULT AddOpcItems(OpcGroupRecord& group, std::span<const opc::ItemDef> items,
                                         std::vector<uint32_t>& handles, std::vector<opc::HRESULT>& errors);
  [[nodiscard]] opc::HRESULT AdviseOpcGroup(OpcGroupRecord& group, std::shared_ptr<opc::AdviseSink> sink,
                                            uint32_t& connection);
  [[nodiscard]] opc::HRESULT UnadviseOpcGroup(OpcGroupRecord& group, uint32_t connection);

  // Tries to create the server and its Diagnostic group until that succeeds or StopConnecting
  // is set (by a nested stop). Attempts are at least 2000 ms apart. True when connected.
  bool ConnectOpc();
  // Clears StopConnecting, runs ConnectOpc, then CreateChannelGroups when connected and
  // StatusFlag::TcpConnected is set.
  void ReconnectOpc();
  // Recovers a lost server, found gone by supervision or by a failed read: writes
  // "Нет соединения по OPC", restarts state.StartTime (a host that lost its server becomes the
  // younger one), ReleaseOpc with 1000 ms, then ReconnectOpc unless Shutdown came meanwhile.
  // Returns when the server is back or a stop was requested. A recovery asked for while one runs
  // (by a timer tick in one of its dispatches) does nothing: a second connection made there
  // would leave the first recovery clearing the flag of a live connection and connecting anew
  // over groups it believes created.
  void RecoverOpc();
  // Creates the six channel groups with their items and subscribes "ASynchronous" (unless the
  // server refused the group); then (also when GroupsCreated already holds) restarts the exchange
  // timer at 100 ms, writes the "Добавлено N каналов" line and sets GroupsReady 1, GroupsCreated
  // and AwaitFirstValues. Refused items and groups are logged and left out (see above). Without a
  // server nothing is done.
  void CreateChannelGroups();
  // The lists in use changed: removes the channel groups, ending both subscriptions and retiring
  // their sinks, and creates them anew (CreateChannelGroups). Nothing without a server.
  void RecreateChannelGroups();
  // Removes the channel groups and ends both subscriptions (results ignored; the sinks retire),
  // drops the server, clears StatusFlag::OpcConnected and GroupsCreated, handles pending messages
  // once and waits until `wait` has passed. The Diagnostic group, records and connection numbers
  // stay.
  void ReleaseOpc(std::chrono::milliseconds wait);
  // Subscribes "ASynchronousLoaded" with a new sink; a failure writes
  // "Failed to set up advise callback". True when subscribed. Without AsynchronousLoaded
  // channels there is no such group: nothing is subscribed and nothing written.
  bool AdviseLoadedGroup(LoadedSubscription by);

  // Asks the server for its status (IOPCServer.GetStatus), the one call that tells a live server
  // from a dead one whatever the groups. False when the call failed: the server is gone, and the
  // caller recovers it. A server that does not implement the call (E_NOTIMPL) counts as
  // answering and is not asked again until the next connection. True without a server (nothing
  // to ask). The state the server reports is not examined.
  [[nodiscard]] bool ServerAnswers();

  // Shutdown and the fatal channel-list conflict: StopConnecting := true and the server is
  // dropped without removing groups or ending subscriptions; no recovery connects again.
  void Shutdown();

  void SetStopConnecting(bool stop) { stopConnecting_ = stop; }
  // OpcServer; empty while there is no connection.
  const std::shared_ptr<opc::OpcServer>& Server() const { return server_; }

  OpcGroupRecord& Group(GroupId id) { return groups_[static_cast<size_t>(id)]; }
  const OpcGroupRecord& Group(GroupId id) const { return groups_[static_cast<size_t>(id)]; }

  // Test only.
  bool StopConnecting() const { return stopConnecting_; }
  uint32_t AddedChannelCount() const { return addedChannelCount_; }
  uint32_t AsyncConnection() const { return asyncConnection_; }
  uint32_t LoadedConnection() const { return loadedConnection_; }

 private:
  [[nodiscard]] bool TryConnectOnce();
  // The line naming the factory's failed call, after "Невозможно создать сервер OPC": once for
  // each cause in a run of failed attempts (the run ends when a server is created).
  void LogCreateFailure();
  [[nodiscard]] bool AddDiagnosticGroup();
  // Creates group id with the items of kind; true when the server created the group.
  [[nodiscard]] bool AddGroupWithItems(GroupId id, ChannelKind kind, bool writeItems);
  using ItemOf = std::function<std::string_view(uint32_t position)>;
  using ClientHandleOf = std::function<uint32_t(uint32_t position)>;
  // Adds the items of the first `count` entries of table to group id (an empty record: none) in
  // calls of at most kItemsPerAddCall, storing each item's server handle into its entry's
  // `handle` and whether it was refused into `refused`. Returns how many were added.
  uint32_t AddTableItems(GroupId id, std::vector<ChannelEntry>& table, const uint32_t& count, const ItemOf& itemOf,
                         const ClientHandleOf& clientHandleOf, uint32_t ChannelEntry::*handle,
                         bool ChannelEntry::*refused);
  // The item line of a refused item, unless the item was refused at the group's last creation.
  void NoteRefusal(GroupId id, const std::string& itemId, const std::set<std::string>& refusedBefore);
  void CreateKindGroups(ChannelKind kind);
  void FinishChannelGroups();
  void RemoveChannelGroups();
  void RemoveGroup(GroupId id);
  void LogGroupFailure(GroupId id);
  void LogItemFailure(GroupId id, std::string_view itemId);
  void DispatchThenWaitUntil(std::chrono::milliseconds wait);
  std::shared_ptr<DataChangeSink> NewSink(DataChangeSink::FirstNotification first);

  GatewayState& state_;
  EventLog& log_;
  Clock& clock_;
  EventLoop& loop_;
  opc::OpcServerFactory& factory_;
  Timer& exchangeTimer_;
  std::function<void()> onConnected_;

  std::shared_ptr<opc::OpcServer> server_;
  bool stopConnecting_ = false;
  bool statusUnsupported_ = false;  // the server answered GetStatus with E_NOTIMPL
  bool recovering_ = false;
  bool shutDown_ = false;
  std::array<OpcGroupRecord, kGroupCount> groups_;
  std::shared_ptr<DataChangeSink> asyncSink_;
  std::shared_ptr<DataChangeSink> loadedSink_;
  uint32_t asyncConnection_ = 0;
  uint32_t loadedConnection_ = 0;
  uint32_t addedChannelCount_ = 0;
  std::string createFailureLogged_;  // the failed-call line of the current run of attempts
  uint32_t diagnosticItemsAdded_ = 0;
  // Per group: the item IDs refused at its last creation.
  std::array<std::set<std::string>, kGroupCount> refusedItems_;
};

}  // namespace velkaro
