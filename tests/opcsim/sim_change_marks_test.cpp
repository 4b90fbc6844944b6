/*
 * Tests GroupChangeMarks, which hands groups one of a fixed number of slots, records which items
 * each slot's group holds, and answers whether any of those items changed after a given sequence
 * number. Each test goes through TakeSlot, then Join(slot, item, seq), Changed(item, seq) and
 * ChangedSince(slot, seq), and sometimes ReleaseSlot. A group that got no slot counts as changed
 * at every look.
 */
#include "tools/opcsim/sim_change_marks.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkaro::opcsim {
namespace {

// Builds one GroupItems entry per index, with handles numbered 1, 2, ... in order; ReleaseSlot
// takes it as the items to unlink from the slot.
GroupItems ItemsAt(const std::vector<size_t>& indices) {
  GroupItems items;
  uint32_t handle = 1;
  for (size_t index : indices) items.Add(GroupItem{handle++, index, 0, true});
  return items;
}

TEST(GroupChangeMarksTest, AChangeMarksExactlyTheGroupsHoldingTheItem) {
  GroupChangeMarks marks;
  const auto first = marks.TakeSlot();
  const auto second = marks.TakeSlot();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  marks.Join(*first, 0, 0);
  marks.Join(*first, 1, 0);
  marks.Join(*second, 1, 0);
  marks.Join(*second, 2, 0);

  struct Step {
    size_t item;
    uint64_t seq;
    bool firstMarked;   // changed since seq - 1
    bool secondMarked;
  };
  // Item 1 is in both groups, so step three marks both; item 7 joined neither group, so step four
  // marks none. Each step's sequence number is one above the last, so seq - 1 is the previous
  // look.
  const Step steps[] = {{0, 1, true, false}, {2, 2, false, true}, {1, 3, true, true}, {7, 4, false, false}};
  for (const Step& step : steps) {
    marks.Changed(step.item, step.seq);
    EXPECT_EQ(marks.ChangedSince(first, step.seq - 1), step.firstMarked) << "item " << step.item;
    EXPECT_EQ(marks.ChangedSince(second, step.seq - 1), step.secondMarked) << "item " << step.item;
    // A look at the change's own sequence number sees nothing, because only changes strictly after
    // it count.
    EXPECT_FALSE(marks.ChangedSince(first, step.seq));
    EXPECT_FALSE(marks.ChangedSince(second, step.seq));
  }
}

TEST(GroupChangeMarksTest, AJoiningItemBringsItsLatestChange) {
  GroupChangeMarks marks;
  const auto slot = marks.TakeSlot();
  ASSERT_TRUE(slot);
  marks.Join(*slot, 3, 0);
  marks.Changed(3, 10);
  // Item 3 already set the mark to 10, and item 4's change at 8 leaves it there: a look since 9
  // sees a change, a look since 10 does not.
  marks.Join(*slot, 4, 8);  // changed before it joined, after the group's last look at 7
  EXPECT_TRUE(marks.ChangedSince(slot, 9));
  EXPECT_FALSE(marks.ChangedSince(slot, 10));
  marks.Join(*slot, 5, 2);  // an older change does not move the mark back
  EXPECT_TRUE(marks.ChangedSince(slot, 9));
}

TEST(GroupChangeMarksTest, AReleasedSlotComesBackFreeOfItsFormerItems) {
  GroupChangeMarks marks;
  const auto slot = marks.TakeSlot();
  ASSERT_TRUE(slot);
  marks.Join(*slot, 0, 0);
  marks.Join(*slot, 1, 0);
  marks.Changed(0, 5);
  // After release, item 0's earlier change at 5 does not mark the reused slot, and neither do
  // later changes to items 0 and 1.
  marks.ReleaseSlot(*slot, ItemsAt({0, 1}));

  const auto reused = marks.TakeSlot();
  // The freed slot is the next one TakeSlot hands out.
  ASSERT_EQ(reused, slot);
  EXPECT_FALSE(marks.ChangedSince(reused, 0));
  marks.Join(*reused, 2, 0);
  marks.Changed(0, 6);
  marks.Changed(1, 7);
  EXPECT_FALSE(marks.ChangedSince(reused, 0));
  marks.Changed(2, 8);
  EXPECT_TRUE(marks.ChangedSince(reused, 7));
}

TEST(GroupChangeMarksTest, AGroupBeyondTheSlotsCountsAsChangedAtEveryLook) {
  GroupChangeMarks marks;
  // All kSlots slots can be taken, and the next TakeSlot yields an empty optional.
  for (unsigned i = 0; i < GroupChangeMarks::kSlots; ++i) ASSERT_TRUE(marks.TakeSlot());
  const std::optional<unsigned> none = marks.TakeSlot();
  EXPECT_FALSE(none);
  // With no slot, even the largest sequence number still reads as changed.
  EXPECT_TRUE(marks.ChangedSince(none, 0));
  EXPECT_TRUE(marks.ChangedSince(none, ~uint64_t{0}));
}

}  // namespace
}  // namespace velkaro::opcsim
