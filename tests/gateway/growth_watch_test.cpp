#include "gateway/growth_watch.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

using namespace std::chrono_literals;

TEST(GrowthWatch, AGrowthStartsARunOnlyAfterTheCountStoodStillLongEnough) {
  constexpr auto kQuiet = GrowthWatch::kQuietEndingARun;
  const struct {
    std::chrono::milliseconds at;
    uint64_t total;
    bool newRun;
  } ticks[] = {
      {0ms, 0, false},
      {100ms, 2, true},                       // the first growth
      {200ms, 5, false},                      // growing on
      {300ms, 5, false},                      // a pause of a few ticks
      {1000ms, 6, false},                     // ... shorter than the quiet: the same run
      {1000ms + kQuiet - 1ms, 7, false},      // just short of the quiet since the last growth
      {1000ms + 2 * kQuiet, 7, false},        // standing still starts nothing
      {1000ms + 2 * kQuiet + 1ms, 9, true},   // growth after a whole quiet: a new run
      {1000ms + 3 * kQuiet + 1ms, 10, true},  // exactly the quiet after the last growth
  };
  GrowthWatch watch;
  const SteadyTime start{};
  for (size_t i = 0; i < std::size(ticks); ++i)
    EXPECT_EQ(watch.NewRun(ticks[i].total, start + ticks[i].at), ticks[i].newRun) << i;
}

}  // namespace
}  // namespace velkaro
