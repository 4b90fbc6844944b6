/*
 * Keeps the simulated items in one array indexed through byId_. It decides whether a stored value
 * or quality is a change, and stamps each change with a growing sequence number that the engine's
 * change marks read.
 */
#include "tools/opcsim/sim_item_table.h"

#include <bit>

namespace velkaro::opcsim {

// Kinds must match, so an integer 1 and a real 1.0 differ; strings compare by text, and other
// kinds compare by their signed and real readings.
bool Identical(const Variant& a, const Variant& b) {
  if (a.type() != b.type()) return false;
  if (a.type() == VT_BSTR) return a.text() == b.text();
  // Bits, not values: 0.0 and -0.0 differ, and a NaN equals itself, so a NaN never repeats.
  return a.asSigned() == b.asSigned() && std::bit_cast<uint64_t>(a.asReal()) == std::bit_cast<uint64_t>(b.asReal());
}

// A known ID is left as it is. A new item starts with an empty value, a change sequence of 0, and
// good quality or waiting for initial data according to the table's initial setting.
bool ItemTable::Define(const std::string& itemId, uint64_t timeStamp) {
  if (itemId.empty()) return false;
  if (byId_.contains(itemId)) return true;
  byId_.emplace(itemId, items_.size());
  const bool awaiting = initial_ == InitialItems::WaitingForInitialData;
  items_.push_back(SimItem{itemId, Variant(), awaiting ? kQualityWaitingForInitialData : kQualityGood, timeStamp, awaiting});
  changeSeqs_.push_back(0);
  return true;
}

opc::HRESULT ItemTable::Resolve(const std::string& itemId, uint64_t timeStamp, size_t& index) {
  if (itemId.empty()) return opc::OPC_E_INVALIDITEMID;
  if (const auto found = byId_.find(itemId); found != byId_.end()) {
    index = found->second;
    return opc::S_OK;
  }
  if (policy_ == ItemPolicy::Strict) return opc::OPC_E_UNKNOWNITEMID;
  Define(itemId, timeStamp);
  // Define appends, so the new item is the last in the array.
  index = items_.size() - 1;
  return opc::S_OK;
}

const SimItem* ItemTable::Find(const std::string& itemId) const {
  const auto found = byId_.find(itemId);
  return found == byId_.end() ? nullptr : &items_[found->second];
}

bool ItemTable::StoreValue(size_t index, const Variant& value, uint64_t timeStamp) {
  SimItem& item = items_[index];
  // The first value of an item waiting for initial data is always stored and makes it good, even
  // when it equals the placeholder.
  if (item.awaitingFirstValue) {
    item.awaitingFirstValue = false;
    item.quality = kQualityGood;
  } else if (Identical(item.value, value)) {
    return false;
  }
  item.value = value;
  item.timeStamp = timeStamp;
  // changeSeq_ is shared by all items; each item keeps the number of its latest change.
  changeSeqs_[index] = ++changeSeq_;
  return true;
}

bool ItemTable::StoreQuality(size_t index, uint16_t quality, uint64_t timeStamp) {
  SimItem& item = items_[index];
  // The wait ends even when the quality is unchanged, so a later value equal to the placeholder no
  // longer counts as a change.
  item.awaitingFirstValue = false;
  if (item.quality == quality) return false;
  item.quality = quality;
  item.timeStamp = timeStamp;
  changeSeqs_[index] = ++changeSeq_;
  return true;
}

std::vector<SimItem> ItemTable::Dump() const {
  std::vector<SimItem> all;
  all.reserve(items_.size());
  // Items come in the iteration order of byId_, not in the order they were defined.
  for (const auto& [id, index] : byId_) all.push_back(items_[index]);
  return all;
}

}  // namespace velkaro::opcsim
