// The simulated OPC server's items: each item ID with its value, quality and time stamp, and the
// sequence number of its last change, which the subscriptions compare against. The sequence
// numbers are kept apart from the items, packed, because a notification looks at the number of
// every item of its group and at the rest of an item only when it changed.
//
// With ItemPolicy::AnyItem every non-empty item ID exists on first use; with ItemPolicy::Strict
// only the IDs given to Define exist. A new item is VT_EMPTY with the quality InitialItems gives
// (sim_behaviour.h): waiting for initial data until its first value is stored, or good. Items are
// never removed, so an item's index stays valid for the table's lifetime. Item IDs are compared
// byte for byte. Not thread-safe: the owning engine guards it with its mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"
#include "opc/hresult.h"
#include "tools/opcsim/sim_behaviour.h"

namespace velkaro::opcsim {

constexpr uint16_t kQualityGood = 0xC0;

enum class ItemPolicy { AnyItem, Strict };

struct SimItem {
  std::string itemId;
  Variant value;
  uint16_t quality = kQualityGood;
  uint64_t timeStamp = 0;   // FILETIME of the last change
  // Holds the placeholder of an item never written: its first stored value makes it good.
  bool awaitingFirstValue = false;
};

class ItemTable {
 public:
  explicit ItemTable(ItemPolicy policy, InitialItems initial = InitialItems::WaitingForInitialData)
      : policy_(policy), initial_(initial) {}

  // Makes itemId a known item (VT_EMPTY, of the initial quality) unless it exists. False for an
  // empty ID.
  bool Define(const std::string& itemId, uint64_t timeStamp);

  // The index of itemId, creating it when the policy allows; OPC_E_INVALIDITEMID for an empty
  // ID, OPC_E_UNKNOWNITEMID for one that a strict table does not know.
  [[nodiscard]] opc::HRESULT Resolve(const std::string& itemId, uint64_t timeStamp, size_t& index);

  const SimItem* Find(const std::string& itemId) const;
  const SimItem& at(size_t index) const { return items_[index]; }
  // The sequence number of the item's last change of value or quality; 0 when it never changed.
  uint64_t changeSeq(size_t index) const { return changeSeqs_[index]; }

  // Store a value or quality; true when it differs from the one held (a change). The first value
  // stored into an item awaiting it makes it good, a change whatever the value; a quality stored
  // ends the wait as well, so that it stays as set.
  bool StoreValue(size_t index, const Variant& value, uint64_t timeStamp);
  bool StoreQuality(size_t index, uint16_t quality, uint64_t timeStamp);

  // The sequence number of the latest change; a change made later has a higher number.
  uint64_t lastChangeSeq() const { return changeSeq_; }

  // Every item, in item ID order.
  std::vector<SimItem> Dump() const;

 private:
  ItemPolicy policy_;
  InitialItems initial_;
  std::vector<SimItem> items_;
  std::vector<uint64_t> changeSeqs_;  // by item index
  std::map<std::string, size_t> byId_;
  uint64_t changeSeq_ = 0;
};

// True when a and b have the same kind and the same payload, bit for bit (a stored value that
// is Identical to the new one is not a change).
bool Identical(const Variant& a, const Variant& b);

}  // namespace velkaro::opcsim
