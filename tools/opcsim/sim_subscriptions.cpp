// The data-change subscriptions of SimEngine: DAdvise, DUnadvise and the notifications of Tick.
#include <utility>

#include "opc/data_stream.h"
#include "tools/opcsim/sim_engine.h"

namespace velkaro::opcsim {

using opc::HRESULT;

HRESULT SimEngine::DAdvise(uint32_t session, uint32_t serverGroup, uint32_t format, uint32_t advf,
                           std::shared_ptr<opc::AdviseSink> sink, uint32_t& connection) {
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "DAdvise"); opc::Failed(admitted)) return admitted;
  Group* group = FindGroup(session, serverGroup);
  if (group == nullptr) return opc::E_FAIL;
  if (!sink) return opc::E_INVALIDARG;
  if (!opc::LayoutOfFormat(format)) return opc::DV_E_FORMATETC;
  for (const Subscription& existing : group->subscriptions)
    if (existing.format == format) return opc::CONNECT_E_ADVISELIMIT;
  connection = nextConnection_++;
  const auto* paced = dynamic_cast<const PacedSink*>(sink.get());
  // Changes made before the subscription are not news to it: only the prime carries them.
  group->subscriptions.push_back(Subscription{connection, format, std::move(sink), paced,
                                              (advf & opc::ADVF_PRIMEFIRST) != 0, std::nullopt,
                                              items_.lastChangeSeq()});
  return opc::S_OK;
}

HRESULT SimEngine::DUnadvise(uint32_t session, uint32_t serverGroup, uint32_t connection) {
  std::shared_ptr<opc::AdviseSink> released;  // destroyed after the lock
  MutexLock lock(mutex_);
  if (const HRESULT admitted = Admit(session, "DUnadvise"); opc::Failed(admitted)) return admitted;
  Group* group = FindGroup(session, serverGroup);
  if (group == nullptr) return opc::E_FAIL;
  auto& subscriptions = group->subscriptions;
  for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it) {
    if (it->connection != connection) continue;
    released = std::move(it->sink);
    subscriptions.erase(it);
    return opc::S_OK;
  }
  return opc::OLE_E_NOCONNECTION;
}

void SimEngine::Tick(SteadyTime now) {
  std::vector<Delivery> deliveries;
  {
    MutexLock lock(mutex_);
    if (faults_.Stalled()) return;  // a server that hangs notifies nobody
    for (auto& [handle, group] : groups_) {
      if (!group.active) continue;
      for (Subscription& subscription : group.subscriptions)
        if (auto delivery = DueDelivery(group, subscription, now)) deliveries.push_back(std::move(*delivery));
    }
  }
  for (const Delivery& delivery : deliveries) delivery.sink->OnDataChange(delivery.format, delivery.block);
}

std::optional<SimEngine::Delivery> SimEngine::DueDelivery(const Group& group, Subscription& subscription,
                                                          SteadyTime now) {
  if (subscription.nextDue && now < *subscription.nextDue) return std::nullopt;
  // The changes wait in the items (their change sequence numbers) until the sink is free.
  if (subscription.paced && subscription.paced->Busy()) return std::nullopt;
  const std::chrono::milliseconds period(group.updateRate);
  // Keep the cadence; after a missed period start it again from now instead of catching up.
  const bool onCadence = subscription.nextDue && now < *subscription.nextDue + period;
  subscription.nextDue = onCadence ? *subscription.nextDue + period : now + period;

  const bool everyItem = subscription.primePending;
  subscription.primePending = false;
  // A group none of whose items changed has nothing to send: no need to look at each of them.
  if (!everyItem && !changeMarks_.ChangedSince(group.changeSlot, subscription.sentSeq)) {
    subscription.sentSeq = items_.lastChangeSeq();
    return std::nullopt;
  }
  dueItems_.clear();
  for (const GroupItem& groupItem : group.items) {
    if (groupItem.active && (everyItem || items_.changeSeq(groupItem.itemIndex) > subscription.sentSeq))
      dueItems_.push_back(&groupItem);
  }
  subscription.sentSeq = items_.lastChangeSeq();
  if (dueItems_.empty()) return std::nullopt;
  const opc::StreamHeader header{group.clientGroup, 0, opc::S_OK};
  opc::DataStreamWriter stream(*opc::LayoutOfFormat(subscription.format), header, dueItems_.size(),
                               behaviour_.streamVariants);
  for (const GroupItem* groupItem : dueItems_) {
    const SimItem& item = items_.at(groupItem->itemIndex);
    stream.Add(groupItem->clientHandle, item.quality, item.timeStamp, item.value);
  }
  return Delivery{subscription.sink, subscription.format, stream.Finish()};
}

}  // namespace velkaro::opcsim
