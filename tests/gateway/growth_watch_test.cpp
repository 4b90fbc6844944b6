#include "gateway/growth_watch.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

TEST(GrowthWatch, OnlyTheFirstTickOfEachRunOfGrowthStartsARun) {
  const struct {
    uint64_t total;
    bool newRun;
  } ticks[] = {{0, false}, {2, true}, {5, false}, {5, false}, {5, false}, {6, true}, {9, false}, {9, false}};
  GrowthWatch watch;
  for (size_t i = 0; i < std::size(ticks); ++i) EXPECT_EQ(watch.NewRun(ticks[i].total), ticks[i].newRun) << i;
}

}  // namespace
}  // namespace velkaro
