/*
 * Checks GroupItems on six items whose server handles grow with gaps. SixItems builds the items,
 * and the parameterised test looks them up with Find, passing one cursor to every lookup of a
 * case. The cases cover forward, reverse, skipping, unknown and mixed orders. A second test walks
 * the items and checks their order and count.
 */
#include "tools/opcsim/sim_group_items.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkaro::opcsim {
namespace {

// Handles as a group gets them when other groups add items in between: growing, with gaps.
constexpr uint32_t kHandles[] = {5, 6, 7, 20, 21, 40};

GroupItems SixItems() {
  GroupItems items;
  // itemIndex is 100 plus the position in kHandles, so a lookup can tell which item it found. For
  // example, handle 20 is itemIndex 103.
  for (size_t i = 0; i < std::size(kHandles); ++i) items.Add(GroupItem{kHandles[i], 100 + i, 1000 + uint32_t(i), true});
  return items;
}

struct LookupCase {
  const char* name;
  std::vector<uint32_t> handles;  // looked up with one cursor, in this order
  std::vector<int> expected;      // the position in kHandles found, -1 for none
};

class GroupItemsTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(GroupItemsTest, FindsEveryAddedHandleInAnyOrderAndNoOther) {
  const GroupItems items = SixItems();
  // The same cursor goes to every Find of a case, so each lookup after a hit, a miss or a backward
  // jump starts from whatever state the cursor was left in.
  size_t cursor = 0;
  std::vector<int> found;
  for (uint32_t handle : GetParam().handles) {
    const GroupItem* item = items.Find(handle, cursor);
    // The position is recovered as itemIndex minus 100. For example, handle 21 has itemIndex 104
    // and so position 4.
    found.push_back(item == nullptr ? -1 : static_cast<int>(item->itemIndex - 100));
    if (item != nullptr) {
      EXPECT_EQ(item->serverHandle, handle);
    }
  }
  EXPECT_EQ(found, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupItemsTest,
    ::testing::Values(LookupCase{"InOrder", {5, 6, 7, 20, 21, 40}, {0, 1, 2, 3, 4, 5}},
                      LookupCase{"Reversed", {40, 21, 20, 7, 6, 5}, {5, 4, 3, 2, 1, 0}},
                      LookupCase{"Skipping", {6, 21, 5, 40, 40}, {1, 4, 0, 5, 5}},
                      LookupCase{"Unknown", {4, 8, 19, 41, 0}, {-1, -1, -1, -1, -1}},
                      LookupCase{"UnknownBetweenKnown", {5, 8, 6, 22, 40}, {0, -1, 1, -1, 5}}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

TEST(GroupItemsWalkTest, WalksTheItemsInTheOrderAdded) {
  const GroupItems items = SixItems();
  std::vector<uint32_t> walked;
  for (const GroupItem& item : items) walked.push_back(item.serverHandle);
  EXPECT_EQ(walked, std::vector<uint32_t>(std::begin(kHandles), std::end(kHandles)));
  EXPECT_EQ(items.size(), std::size(kHandles));
}

}  // namespace
}  // namespace velkaro::opcsim
