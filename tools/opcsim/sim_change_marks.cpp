/*
 * Keeps one bit per group slot in takenSlots_ and, for each item index, the set of slots whose
 * groups hold it. Changed stamps the sequence number on each of those slots, and ChangedSince
 * compares a slot's stamp with the number last seen.
 */
#include "tools/opcsim/sim_change_marks.h"

#include <algorithm>
#include <bit>

namespace velkaro::opcsim {

std::optional<unsigned> GroupChangeMarks::TakeSlot() {
  if (takenSlots_ == ~uint64_t{0}) return std::nullopt;
  // countr_one gives the lowest free slot; with takenSlots_ 0b0111 it is 3.
  const auto slot = static_cast<unsigned>(std::countr_one(takenSlots_));
  takenSlots_ |= Bit(slot);
  // A reused slot starts at 0 so it inherits no stamp from its previous group.
  latestChange_[slot] = 0;
  return slot;
}

void GroupChangeMarks::ReleaseSlot(unsigned slot, const GroupItems& items) {
  for (const GroupItem& item : items) slotsOfItem_[item.itemIndex] &= ~Bit(slot);
  takenSlots_ &= ~Bit(slot);
}

void GroupChangeMarks::Join(unsigned slot, size_t item, uint64_t lastChange) {
  if (item >= slotsOfItem_.size()) slotsOfItem_.resize(item + 1, 0);
  slotsOfItem_[item] |= Bit(slot);
  latestChange_[slot] = std::max(latestChange_[slot], lastChange);
}

void GroupChangeMarks::Changed(size_t item, uint64_t seq) {
  if (item >= slotsOfItem_.size()) return;  // in no group
  // Each pass clears the lowest set bit, so the loop visits only the slots that hold the item.
  for (uint64_t slots = slotsOfItem_[item]; slots != 0; slots &= slots - 1)
    latestChange_[static_cast<size_t>(std::countr_zero(slots))] = seq;
}

bool GroupChangeMarks::ChangedSince(std::optional<unsigned> slot, uint64_t seq) const {
  return !slot || latestChange_[*slot] > seq;
}

}  // namespace velkaro::opcsim
