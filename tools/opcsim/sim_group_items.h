// The items of one simulator group, by server handle, in the order they were added.
//
// The engine hands out server handles from one counter that only grows, so the order of adding
// is the order of the handles. The items are kept in one array in that order: a notification
// walks it front to back, and a handle is found by a binary search, or at once when a call names
// the items in the order they were added (a client reading or writing a whole group in packets
// names each item after the one before), where the caller's cursor points. Groups of hundreds of
// thousands of items are read, written and notified several times a second; a tree of one node
// per item made each of those walks and look-ups a chase through memory.
//
// One thread at a time (the engine's mutex guards its groups).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velkaro::opcsim {

struct GroupItem {
  uint32_t serverHandle = 0;
  size_t itemIndex = 0;  // in the engine's item table
  uint32_t clientHandle = 0;
  bool active = true;
};

class GroupItems {
 public:
  // serverHandle is larger than every handle added before.
  void Add(const GroupItem& item) { items_.push_back(item); }

  // The item of serverHandle, or null. cursor is where the look-up tries first, and is left just
  // after the item found: one cursor for the handles of a call finds items named in order at once.
  const GroupItem* Find(uint32_t serverHandle, size_t& cursor) const;

  size_t size() const { return items_.size(); }
  std::vector<GroupItem>::const_iterator begin() const { return items_.begin(); }
  std::vector<GroupItem>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<GroupItem> items_;
};

}  // namespace velkaro::opcsim
