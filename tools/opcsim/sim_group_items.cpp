/*
 * Looks up a group's item by server handle, trying the caller's cursor first and falling back to a
 * binary search over the ascending handles.
 */
#include "tools/opcsim/sim_group_items.h"

#include <algorithm>

namespace velkaro::opcsim {

// With handles 5, 6 and 9 and cursor 0, finding 5, then 6, then 9 hits the cursor each time.
// Finding 7 searches, lands on 9, returns null and leaves the cursor where it was.
const GroupItem* GroupItems::Find(uint32_t serverHandle, size_t& cursor) const {
  size_t position = cursor;
  if (position >= items_.size() || items_[position].serverHandle != serverHandle) {
    const auto found = std::lower_bound(items_.begin(), items_.end(), serverHandle,
                                        [](const GroupItem& item, uint32_t handle) { return item.serverHandle < handle; });
    if (found == items_.end() || found->serverHandle != serverHandle) return nullptr;
    position = static_cast<size_t>(found - items_.begin());
  }
  cursor = position + 1;
  return &items_[position];
}

}  // namespace velkaro::opcsim
