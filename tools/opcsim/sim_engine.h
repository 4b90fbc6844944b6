// The simulated OPC DA server's engine: items with values, qualities and time stamps; client
// sessions with their groups, items, cache reads, writes and data-change subscriptions; the
// control side (set, get, dump, watch) and injected failures.
//
// Ownership: the engine must be owned by a shared_ptr (std::make_shared), because Connect hands
// out sessions that hold it weakly. A session (the OpcServer of one connected client) and the
// groups it created stay valid objects after the engine is gone or the session was dropped;
// their calls then fail with RPC_E_DISCONNECTED, like a server whose process has gone. Dropping
// the last reference to a session closes it: its groups and subscriptions are removed. The
// clock must outlive the engine; it stamps values with its local time.
//
// Notifications: Tick(now) sends, for each active subscribed group whose update period has
// elapsed, one OPC DA 1.0 data stream with the group's active items whose value or quality
// changed since the group's previous notification; nothing when none changed. The first
// notification after a DAdvise with ADVF_PRIMEFIRST comes at the next Tick and carries every
// item. An update rate of 0 notifies at every Tick. Only Tick calls sinks, so the caller decides
// when notifications are delivered. A PacedSink that is still busy with an earlier notification
// gets none: its subscription's notification waits for the first Tick that finds the sink free and
// then carries every item that changed meanwhile, as a server's next callback does when the
// client's previous one has not returned yet.
//
// Behaviour (sim_behaviour.h): the data streams carry the VARIANTs of behaviour.streamVariants,
// and items never written hold a placeholder of quality "waiting for initial data" unless
// behaviour.initialItems says they are good from the start.
//
// Results follow the OPC server interface: per-item errors (OPC_E_INVALIDITEMID,
// OPC_E_UNKNOWNITEMID, OPC_E_INVALIDHANDLE) with S_FALSE for a call where some item failed,
// E_INVALIDARG for an empty item list, mismatched lengths, a null sink or a group handle the
// session does not own, OPC_E_DUPLICATENAME for a group name already used in the session,
// E_FAIL for calls on a removed group, CONNECT_E_ADVISELIMIT for a second subscription of one
// format on a group, DV_E_FORMATETC for a format other than the two data formats,
// OLE_E_NOCONNECTION for an unknown advise connection. GetStatus reports a running server, its
// start time (the engine's creation), the current time and the session's group count. Requested
// item types are not applied: an item's canonical type is the kind it holds. Reads from the
// device read the cache. Writes store the written value as it is (kind included) and leave the
// quality as it was, except that the first value of an item waiting for initial data makes it
// good.
//
// Threads: every method may be called from any thread; one mutex guards all state. Sinks and
// watchers are called on the thread that called Tick, Set, SetQuality or Write, after the engine
// has released its mutex, so they may call the engine. A watcher removed, or a subscription
// ended, while another thread is delivering may still receive that one delivery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/mutex.h"
#include "base/variant.h"
#include "opc/hresult.h"
#include "opc/opc_server.h"
#include "tools/opcsim/sim_behaviour.h"
#include "tools/opcsim/sim_change_marks.h"
#include "tools/opcsim/sim_fault_plan.h"
#include "tools/opcsim/sim_group_items.h"
#include "tools/opcsim/sim_item_table.h"

namespace velkaro::opcsim {

enum class SimChangeCause {
  Set,          // the control side set a value
  SetQuality,   // the control side set a quality
  ClientWrite,  // a client wrote a value (reported whether or not it changed the item)
};

// One event for the watchers: the item after the event, and for a client write the writer's
// value.
struct SimChange {
  SimChangeCause cause = SimChangeCause::Set;
  std::string itemId;
  Variant value;
  uint16_t quality = kQualityGood;
  bool changed = false;  // the value or quality differs from the one held before
};

using SimWatcher = std::function<void(const SimChange&)>;

// A sink that passes notifications on at the pace of its client (the socket form's connection):
// Busy() while an earlier notification has not been taken yet. The engine asks it under its
// mutex, on the thread that calls Tick.
class PacedSink : public opc::AdviseSink {
 public:
  virtual bool Busy() const = 0;
};

// A group as the control side sees it.
struct SimGroupInfo {
  uint32_t session = 0;
  uint32_t serverGroup = 0;
  std::string name;
  uint32_t updateRate = 0;
  bool active = true;
  size_t itemCount = 0;
  size_t subscriptionCount = 0;
};

class SimEngine : public std::enable_shared_from_this<SimEngine> {
 public:
  SimEngine(const Clock& clock, ItemPolicy policy, SimBehaviour behaviour = {});

  SimEngine(const SimEngine&) = delete;
  SimEngine& operator=(const SimEngine&) = delete;

  // A new client session (the "Create" operation). E_FAIL when the engine is not owned by a
  // shared_ptr; an injected failure leaves session empty.
  opc::HRESULT Connect(std::shared_ptr<opc::OpcServer>& session);

  // Loses every open session, as a server restart would: their groups are removed and every
  // further call on them fails with RPC_E_DISCONNECTED.
  void DropSessions();
  size_t SessionCount() const;

  // Delivers the notifications due at now (see above).
  void Tick(SteadyTime now);

  // Makes the next count calls of operation fail with result (FaultPlan).
  bool FailNext(std::string_view operation, uint32_t count, opc::HRESULT result);
  // Stalls the server once the next count calls of operation (those naming itemId, when one is
  // given) have been made (FaultPlan): from then on Stalled() holds and Tick delivers nothing.
  // The calls themselves are not held here: the simulator's socket form stops taking its OPC
  // clients' requests while Stalled() holds (process/sim_peer.h); calls made in process go ahead.
  bool StallAfter(std::string_view operation, uint32_t count, const std::string& itemId = {});
  bool Stalled() const;

  // Control side. Define adds an item to the known items (the list of a strict engine); false
  // for an empty ID. Set and SetQuality return OPC_E_UNKNOWNITEMID for an item a strict engine
  // does not know and OPC_E_INVALIDITEMID for an empty ID.
  bool Define(const std::string& itemId);
  opc::HRESULT Set(const std::string& itemId, const Variant& value);
  opc::HRESULT SetQuality(const std::string& itemId, uint16_t quality);
  std::optional<SimItem> Get(const std::string& itemId) const;
  std::vector<SimItem> Dump() const;
  std::vector<SimGroupInfo> Groups() const;

  // Watchers see every change and every client write. RemoveWatcher ignores unknown ids.
  uint32_t AddWatcher(SimWatcher watcher);
  void RemoveWatcher(uint32_t watcherId);

 private:
  friend class SimSession;
  friend class SimGroup;

  struct Subscription {
    uint32_t connection = 0;
    uint32_t format = 0;
    std::shared_ptr<opc::AdviseSink> sink;
    const PacedSink* paced = nullptr;  // the sink, when it paces its notifications
    bool primePending = false;
    std::optional<SteadyTime> nextDue;  // none: due at the next Tick
    uint64_t sentSeq = 0;               // changes up to this sequence number were sent
  };
  struct Group {
    uint32_t session = 0;
    std::string name;
    uint32_t updateRate = 0;
    bool active = true;
    uint32_t clientGroup = 0;
    GroupItems items;
    std::vector<Subscription> subscriptions;
    std::optional<unsigned> changeSlot;  // in changeMarks_; none when every slot was taken
  };
  struct Delivery {
    std::shared_ptr<opc::AdviseSink> sink;
    uint32_t format = 0;
    std::vector<uint8_t> block;
  };

  // Session side, called by the session and group objects Connect hands out.
  void CloseSession(uint32_t session);
  opc::HRESULT AddGroup(uint32_t session, const std::string& name, bool active, uint32_t updateRate,
                        uint32_t clientGroup, uint32_t& serverGroup, uint32_t& revisedUpdateRate);
  opc::HRESULT RemoveGroup(uint32_t session, uint32_t serverGroup);
  opc::HRESULT AddItems(uint32_t session, uint32_t serverGroup, std::span<const opc::ItemDef> items,
                        std::vector<opc::ItemResult>& results, std::vector<opc::HRESULT>& errors);
  opc::HRESULT Read(uint32_t session, uint32_t serverGroup, std::span<const uint32_t> serverHandles,
                    std::vector<opc::ItemState>& states, std::vector<opc::HRESULT>& errors);
  opc::HRESULT Write(uint32_t session, uint32_t serverGroup, std::span<const uint32_t> serverHandles,
                     std::span<const Variant> values, std::vector<opc::HRESULT>& errors);
  opc::HRESULT DAdvise(uint32_t session, uint32_t serverGroup, uint32_t format, uint32_t advf,
                       std::shared_ptr<opc::AdviseSink> sink, uint32_t& connection);
  opc::HRESULT DUnadvise(uint32_t session, uint32_t serverGroup, uint32_t connection);
  opc::HRESULT GetStatus(uint32_t session, opc::ServerStatus& status);

  // Whether a call of operation by session may go ahead: RPC_E_DISCONNECTED for a session that
  // is not open, else an injected failure, else S_OK, counting the call towards an armed stall
  // unless it names items: such a call counts once it has named them.
  opc::HRESULT Admit(uint32_t session, std::string_view operation, bool namesItems = false) REQUIRES(mutex_);
  // The group if session owns it, else null.
  Group* FindGroup(uint32_t session, uint32_t serverGroup) REQUIRES(mutex_);
  // The notification due for one subscription, if any.
  std::optional<Delivery> DueDelivery(const Group& group, Subscription& subscription, SteadyTime now)
      REQUIRES(mutex_);
  // The item at index changed just now.
  void MarkChanged(size_t index) REQUIRES(mutex_) { changeMarks_.Changed(index, items_.lastChangeSeq()); }
  // Gives back the change slot of a group that is being removed.
  void Forget(const Group& group) REQUIRES(mutex_);
  uint64_t Stamp() const;
  void Notify(const std::vector<SimChange>& changes) EXCLUDES(mutex_);

  const Clock& clock_;
  const SimBehaviour behaviour_;
  const uint64_t startTime_;  // FILETIME of the engine's creation, reported by GetStatus
  mutable Mutex mutex_;
  ItemTable items_ GUARDED_BY(mutex_);
  std::map<uint32_t, Group> groups_ GUARDED_BY(mutex_);  // by server group handle
  GroupChangeMarks changeMarks_ GUARDED_BY(mutex_);
  std::vector<const GroupItem*> dueItems_ GUARDED_BY(mutex_);  // DueDelivery's, kept for its capacity
  std::set<uint32_t> openSessions_ GUARDED_BY(mutex_);
  FaultPlan faults_ GUARDED_BY(mutex_);
  std::map<uint32_t, SimWatcher> watchers_ GUARDED_BY(mutex_);
  uint32_t nextSession_ GUARDED_BY(mutex_) = 1;
  uint32_t nextGroup_ GUARDED_BY(mutex_) = 1;
  uint32_t nextItemHandle_ GUARDED_BY(mutex_) = 1;
  uint32_t nextConnection_ GUARDED_BY(mutex_) = 1;
  uint32_t nextWatcher_ GUARDED_BY(mutex_) = 1;
};

}  // namespace velkaro::opcsim
