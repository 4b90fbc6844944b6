/*
 * Carries out the simulated server's session calls and control-side calls, each under the one
 * mutex. Session calls first pass Admit, which rejects closed sessions and consumes injected
 * failures, and then act on the session's groups and the item table. Calls that change items mark
 * them for every group's change slot and collect SimChange events under the lock; Notify hands
 * those events to the watchers once the lock is released. Removing groups gives back their change
 * slots through Forget and moves the groups into locals declared before the lock, so they are
 * destroyed only after it is released.
 */
#include "tools/opcsim/sim_engine.h"

#include <utility>

#include "opc/data_stream.h"
#include "tools/opcsim/sim_session.h"

namespace velkaro::opcsim {

using opc::HRESULT;

// startTime_ is read from the clock parameter once, so GetStatus always reports the moment of
// construction; the item table takes the policy and behaviour.initialItems.
SimEngine::SimEngine(const Clock& clock, ItemPolicy policy, SimBehaviour behaviour)
    : clock_(clock),
      behaviour_(behaviour),
      startTime_(opc::FileTimeFromLocal(clock.Now())),
      items_(policy, behaviour.initialItems) {}

// The clock's local time as a FILETIME, used as the time stamp of every store and status made in
// the same call.
uint64_t SimEngine::Stamp() const { return opc::FileTimeFromLocal(clock_.Now()); }

// session is emptied first, so every failing path, including an injected "Create" failure, leaves
// it empty; the id is recorded as open under the lock before the session object is built outside
// it.
HRESULT SimEngine::Connect(std::shared_ptr<opc::OpcServer>& session) {
  session.reset();
  // weak_from_this yields an empty weak pointer when no shared_ptr owns the engine, which is
  // caught just below.
  std::weak_ptr<SimEngine> self = weak_from_this();
  if (self.expired()) return opc::E_FAIL;
  uint32_t id = 0;
  {
    MutexLock lock(mutex_);
    if (const auto failure = faults_.Take("Create")) return *failure;
    faults_.Made("Create");
    id = nextSession_++;
    openSessions_.insert(id);
  }
  session = std::make_shared<SimSession>(std::move(self), id);
  return opc::S_OK;
}

// nextSession_ is not reset, so sessions opened later get fresh ids and the dropped ones stay
// disconnected in Admit.
void SimEngine::DropSessions() {
  std::map<uint32_t, Group> removed;  // destroyed after the lock: it may hold the last sink references
  // The lock is declared after removed, so it is released first and the removed groups, with their
  // sinks, are destroyed outside the mutex.
  MutexLock lock(mutex_);
  openSessions_.clear();
  // The swap moves every group out at once and leaves groups_ empty.
  removed.swap(groups_);
  for (const auto& [handle, group] : removed) Forget(group);
}

void SimEngine::CloseSession(uint32_t session) {
  std::vector<Group> removed;  // destroyed after the lock
  MutexLock lock(mutex_);
  openSessions_.erase(session);
  // erase returns the next iterator, so the walk goes on after a removal without skipping a group.
  for (auto it = groups_.begin(); it != groups_.end();) {
    if (it->second.session == session) {
      Forget(it->second);
      removed.push_back(std::move(it->second));
      it = groups_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t SimEngine::SessionCount() const {
  MutexLock lock(mutex_);
  return openSessions_.size();
}

// False for an unknown operation or a result that is not a failure, as FaultPlan::Arm decides;
// count 0 disarms.
bool SimEngine::FailNext(std::string_view operation, uint32_t count, HRESULT result) {
  MutexLock lock(mutex_);
  return faults_.Arm(operation, count, result);
}

bool SimEngine::StallAfter(std::string_view operation, uint32_t count, const std::string& itemId) {
  MutexLock lock(mutex_);
  return faults_.ArmStall(operation, count, itemId);
}

bool SimEngine::Stalled() const {
  MutexLock lock(mutex_);
  return faults_.Stalled();
}

// The checks run in a fixed order: a closed session fails before an injected failure is consumed,
// and a failed call never counts towards a stall. Calls that name items pass true and call Made
// themselves once their loop knows whether the stall's item was named.
HRESULT SimEngine::Admit(uint32_t session, std::string_view operation, bool namesItems) {
  if (!openSessions_.contains(session)) return opc::RPC_E_DISCONNECTED;
  if (const auto failure = faults_.Take(operation)) return *failure;
  if (!namesItems) faults_.Made(operation);
  return opc::S_OK;
}

// A group created when every slot was taken has no slot to give back.
void SimEngine::Forget(const Group& group) {
  if (group.changeSlot) changeMarks_.ReleaseSlot(*group.changeSlot, group.items);
}

SimEngine::Group* SimEngine::FindGroup(uint32_t session, uint32_t serverGroup) {
  const auto found = groups_.find(serverGroup);
  // A handle owned by another session also gives null, so no session can reach another's groups.
  return found == groups_.end() || found->second.session != session ? nullptr : &found->second;
}

HRESULT SimEngine::AddGroup(uint32_t session, const std::string& name, bool active, uint32_t updateRate,
                            uint32_t clientGroup, uint32_t& serverGroup, uint32_t& revisedUpdateRate) {
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "AddGroup"); opc::Failed(admitted)) return admitted;
  // The handle is taken before the name check, so a call rejected as a duplicate still uses one
  // up; an unnamed group with handle 3 is called "Group3".
  const uint32_t handle = nextGroup_++;
  // An unnamed group gets a name of its own, as OPC servers do.
  const std::string groupName = name.empty() ? "Group" + std::to_string(handle) : name;
  // Names must be unique only within one session: two sessions may each have a group of the same
  // name.
  for (const auto& [existingHandle, group] : groups_)
    if (group.session == session && group.name == groupName) return opc::OPC_E_DUPLICATENAME;
  groups_.emplace(handle, Group{session, groupName, updateRate, active, clientGroup, {}, {}, changeMarks_.TakeSlot()});
  serverGroup = handle;
  // The requested rate is granted as it is, 0 included.
  revisedUpdateRate = updateRate;
  return opc::S_OK;
}

HRESULT SimEngine::RemoveGroup(uint32_t session, uint32_t serverGroup) {
  // The extracted node is declared before the lock, so the group it holds is destroyed after the
  // mutex is released.
  decltype(groups_)::node_type removed;  // destroyed after the lock
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "RemoveGroup"); opc::Failed(admitted)) return admitted;
  if (FindGroup(session, serverGroup) == nullptr) return opc::E_INVALIDARG;
  removed = groups_.extract(serverGroup);
  Forget(removed.mapped());
  return opc::S_OK;
}

HRESULT SimEngine::AddItems(uint32_t session, uint32_t serverGroup, std::span<const opc::ItemDef> items,
                            std::vector<opc::ItemResult>& results, std::vector<HRESULT>& errors) {
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "AddItems", true); opc::Failed(admitted)) return admitted;
  Group* group = FindGroup(session, serverGroup);
  // An unknown group is checked before an empty item list, so that case gives E_FAIL rather than
  // E_INVALIDARG.
  if (group == nullptr) return opc::E_FAIL;
  if (items.empty()) return opc::E_INVALIDARG;
  const uint64_t stamp = Stamp();
  bool anyFailed = false;
  bool namesStallItem = false;
  for (const opc::ItemDef& def : items) {
    namesStallItem = namesStallItem || def.itemId == faults_.StallItem();
    size_t index = 0;
    // Under a permissive policy Resolve defines an unknown ID, so only empty IDs, or unknown IDs
    // under a strict policy, fail here.
    const HRESULT resolved = items_.Resolve(def.itemId, stamp, index);
    errors.push_back(resolved);
    if (opc::Failed(resolved)) {
      anyFailed = true;
      // A failed item still gets an empty result, so results and errors stay one per definition,
      // in order.
      results.push_back(opc::ItemResult{});
      continue;
    }
    // Handles come from one counter shared by all groups and only grow, which GroupItems::Add
    // requires.
    const uint32_t handle = nextItemHandle_++;
    group->items.Add(GroupItem{handle, index, def.clientHandle, def.active});
    // The group's change slot takes the item in with its current change sequence.
    if (group->changeSlot) changeMarks_.Join(*group->changeSlot, index, items_.changeSeq(index));
    results.push_back(opc::ItemResult{handle, items_.at(index).value.type()});
  }
  // Made runs once per call that went ahead, even if some items failed, and counts towards a stall
  // on an item only when some definition named it.
  faults_.Made("AddItems", namesStallItem);
  return anyFailed ? opc::S_FALSE : opc::S_OK;
}

HRESULT SimEngine::Read(uint32_t session, uint32_t serverGroup, std::span<const uint32_t> serverHandles,
                        std::vector<opc::ItemState>& states, std::vector<HRESULT>& errors) {
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "Read", true); opc::Failed(admitted)) return admitted;
  const Group* group = FindGroup(session, serverGroup);
  if (group == nullptr) return opc::E_FAIL;
  if (serverHandles.empty()) return opc::E_INVALIDARG;
  bool anyFailed = false;
  bool namesStallItem = false;
  states.reserve(serverHandles.size());
  errors.reserve(serverHandles.size());
  // One cursor for the whole call finds handles named in the order they were added without a
  // search.
  size_t cursor = 0;
  for (uint32_t handle : serverHandles) {
    const GroupItem* found = group->items.Find(handle, cursor);
    if (found == nullptr) {
      anyFailed = true;
      errors.push_back(opc::OPC_E_INVALIDHANDLE);
      // Each unknown handle still gets a state, so states and errors stay one per handle.
      states.push_back(opc::ItemState{0, 0, Variant()});  // quality 0: bad
      continue;
    }
    const SimItem& item = items_.at(found->itemIndex);
    namesStallItem = namesStallItem || item.itemId == faults_.StallItem();
    errors.push_back(opc::S_OK);
    states.push_back(opc::ItemState{found->clientHandle, item.quality, item.value});
  }
  faults_.Made("Read", namesStallItem);
  return anyFailed ? opc::S_FALSE : opc::S_OK;
}

HRESULT SimEngine::Write(uint32_t session, uint32_t serverGroup, std::span<const uint32_t> serverHandles,
                         std::span<const Variant> values, std::vector<HRESULT>& errors) {
  std::vector<SimChange> changes;
  bool anyFailed = false;
  {
    MutexLock lock(mutex_);
    if (const HRESULT admitted = Admit(session, "Write", true); opc::Failed(admitted)) return admitted;
    const Group* group = FindGroup(session, serverGroup);
    if (group == nullptr) return opc::E_FAIL;
    // Each handle needs its own value; 3 handles with 2 values are rejected before any item is
    // written.
    if (serverHandles.empty() || serverHandles.size() != values.size()) return opc::E_INVALIDARG;
    const uint64_t stamp = Stamp();
    // Only watchers read the changes; a write of many items makes none for nobody.
    const bool watched = !watchers_.empty();
    bool namesStallItem = false;
    errors.reserve(serverHandles.size());
    size_t cursor = 0;
    for (size_t i = 0; i < serverHandles.size(); ++i) {
      const GroupItem* found = group->items.Find(serverHandles[i], cursor);
      if (found == nullptr) {
        anyFailed = true;
        errors.push_back(opc::OPC_E_INVALIDHANDLE);
        continue;
      }
      // Only a write that alters the value or ends the wait for initial data marks the item for
      // the groups' notifications.
      const bool changed = items_.StoreValue(found->itemIndex, values[i], stamp);
      if (changed) MarkChanged(found->itemIndex);
      const SimItem& item = items_.at(found->itemIndex);
      namesStallItem = namesStallItem || item.itemId == faults_.StallItem();
      // A client write reaches the watchers even when it changed nothing, carrying the written
      // value and the item's quality.
      if (watched) changes.push_back(SimChange{SimChangeCause::ClientWrite, item.itemId, values[i], item.quality, changed});
      errors.push_back(opc::S_OK);
    }
    faults_.Made("Write", namesStallItem);
  }
  // Early returns above leave the block before any change is collected; watchers run here, outside
  // the lock.
  Notify(changes);
  return anyFailed ? opc::S_FALSE : opc::S_OK;
}

HRESULT SimEngine::GetStatus(uint32_t session, opc::ServerStatus& status) {
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "GetStatus"); opc::Failed(admitted)) return admitted;
  status = opc::ServerStatus{};
  status.state = opc::ServerState::Running;
  status.startTime = startTime_;
  status.currentTime = Stamp();
  for (const auto& [handle, group] : groups_)
    if (group.session == session) ++status.groupCount;
  return opc::S_OK;
}

// True for an ID that is already known; it is left as it was.
bool SimEngine::Define(const std::string& itemId) {
  MutexLock lock(mutex_);
  return items_.Define(itemId, Stamp());
}

HRESULT SimEngine::Set(const std::string& itemId, const Variant& value) {
  std::vector<SimChange> changes;
  {
    MutexLock lock(mutex_);
    const uint64_t stamp = Stamp();
    size_t index = 0;
    // Under a permissive policy an unknown ID is defined here before the value is stored.
    if (const HRESULT resolved = items_.Resolve(itemId, stamp, index); opc::Failed(resolved)) return resolved;
    // Setting the value the item already holds gives S_OK with no mark and no watcher event.
    if (items_.StoreValue(index, value, stamp)) {
      MarkChanged(index);
      changes.push_back(SimChange{SimChangeCause::Set, itemId, value, items_.at(index).quality, true});
    }
  }
  Notify(changes);
  return opc::S_OK;
}

HRESULT SimEngine::SetQuality(const std::string& itemId, uint16_t quality) {
  std::vector<SimChange> changes;
  {
    MutexLock lock(mutex_);
    const uint64_t stamp = Stamp();
    size_t index = 0;
    if (const HRESULT resolved = items_.Resolve(itemId, stamp, index); opc::Failed(resolved)) return resolved;
    // StoreQuality ends the wait for initial data even when the quality is unchanged, but only a
    // different quality is reported.
    if (items_.StoreQuality(index, quality, stamp)) {
      MarkChanged(index);
      changes.push_back(SimChange{SimChangeCause::SetQuality, itemId, items_.at(index).value, quality, true});
    }
  }
  Notify(changes);
  return opc::S_OK;
}

std::optional<SimItem> SimEngine::Get(const std::string& itemId) const {
  MutexLock lock(mutex_);
  const SimItem* item = items_.Find(itemId);
  // The item is copied under the lock, so the caller's copy is unaffected by later changes.
  return item == nullptr ? std::nullopt : std::optional<SimItem>(*item);
}

std::vector<SimItem> SimEngine::Dump() const {
  MutexLock lock(mutex_);
  return items_.Dump();
}

std::vector<SimGroupInfo> SimEngine::Groups() const {
  MutexLock lock(mutex_);
  std::vector<SimGroupInfo> infos;
  infos.reserve(groups_.size());
  // groups_ is ordered by server handle, so the list comes in order of creation.
  for (const auto& [handle, group] : groups_)
    infos.push_back(SimGroupInfo{group.session, handle, group.name, group.updateRate, group.active,
                                 group.items.size(), group.subscriptions.size()});
  return infos;
}

uint32_t SimEngine::AddWatcher(SimWatcher watcher) {
  MutexLock lock(mutex_);
  const uint32_t id = nextWatcher_++;
  watchers_.emplace(id, std::move(watcher));
  return id;
}

void SimEngine::RemoveWatcher(uint32_t watcherId) {
  MutexLock lock(mutex_);
  watchers_.erase(watcherId);
}

// Returns without taking the lock when there is nothing to send. The watchers are copied under the
// lock and called outside it, so a watcher may call back into the engine; each change goes to
// every watcher before the next change is sent.
void SimEngine::Notify(const std::vector<SimChange>& changes) {
  if (changes.empty()) return;
  std::vector<SimWatcher> watchers;
  {
    MutexLock lock(mutex_);
    for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
  }
  for (const SimChange& change : changes)
    for (const SimWatcher& watcher : watchers) watcher(change);
}

}  // namespace velkaro::opcsim
