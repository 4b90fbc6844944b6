// Which groups hold changed items: for each group, the sequence number of the latest change of
// any of its items, so that a notification can pass over a group none of whose items changed
// since its subscription's previous notification instead of walking all of its items.
//
// A group takes one of kSlots slots for as long as it exists, and each item keeps the set of
// slots of the groups that hold it, so a change marks its groups with a few bit operations. A
// group that found every slot taken has no slot and counts as changed at every look; its walk
// then finds what changed, as it would without marks.
//
// Not thread-safe: the owning engine guards it with its mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/opcsim/sim_group_items.h"

namespace velkaro::opcsim {

class GroupChangeMarks {
 public:
  static constexpr unsigned kSlots = 64;

  // A free slot for a new group, or none when every slot is taken.
  std::optional<unsigned> TakeSlot();
  // Frees the slot of a group that is gone, with the items it held.
  void ReleaseSlot(unsigned slot, const GroupItems& items);

  // The item joins the group of slot; lastChange is the sequence number of the item's latest
  // change, which now counts as a change of the group.
  void Join(unsigned slot, size_t item, uint64_t lastChange);
  // The item changed with sequence number seq (higher than every earlier one).
  void Changed(size_t item, uint64_t seq);
  // Whether an item of the group in slot (none: a group without a slot) may have changed after
  // the change numbered seq.
  bool ChangedSince(std::optional<unsigned> slot, uint64_t seq) const;

 private:
  static uint64_t Bit(unsigned slot) { return uint64_t{1} << slot; }

  uint64_t takenSlots_ = 0;
  std::array<uint64_t, kSlots> latestChange_{};
  std::vector<uint64_t> slotsOfItem_;  // by item index
};

}  // namespace velkaro::opcsim
