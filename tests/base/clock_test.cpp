/*
 * Checks YearMilliseconds, the milliseconds since local midnight of 1 January of the given time's
 * own year, against fixed ManualClock times and across the New Year rollover. It also checks it
 * against the real SystemClock, whose steady time must not run backwards between two reads.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"

namespace velkaro {
namespace {

using test::ManualClock;

// Milliseconds in one day: 24 × 3600 × 1000.
constexpr int64_t kDay = 86400000;

TEST(YearMilliseconds, CountsFromNewYearOfTheSameYear) {
  // Worked values: 2 January 01:02:03.004 is one day plus 3600000 + 120000 + 3000 + 4 = 3723004
  // ms. 1 March 2024 follows 31 + 29 = 60 days, while 1 March 2026 follows 31 + 28 = 59.
  const struct {
    const char* name;
    LocalTime at;
    int64_t expected;
  } cases[] = {
      {"New Year midnight", ManualClock::At(2026, 1, 1), 0},
      {"one millisecond later", ManualClock::At(2026, 1, 1, 0, 0, 0, 1), 1},
      {"2 January 01:02:03.004", ManualClock::At(2026, 1, 2, 1, 2, 3, 4), kDay + 3723004},
      {"1 March of a leap year", ManualClock::At(2024, 3, 1), 60 * kDay},
      {"1 March of a common year", ManualClock::At(2026, 3, 1), 59 * kDay},
      {"last millisecond of a leap year", ManualClock::At(2024, 12, 31, 23, 59, 59, 999), 366 * kDay - 1},
      {"31 December of a leap year", ManualClock::At(2024, 12, 31), 365 * kDay},
      {"last millisecond of a common year", ManualClock::At(2026, 12, 31, 23, 59, 59, 999), 365 * kDay - 1},
  };
  // The case name is streamed into the failure message, so a broken expectation names its case.
  for (const auto& c : cases) EXPECT_EQ(YearMilliseconds(c.at), c.expected) << c.name;
}

TEST(YearMilliseconds, FallsBackToZeroAtNewYear) {
  ManualClock clock(ManualClock::At(2025, 12, 31, 23, 59, 59, 900));
  const int64_t before = YearMilliseconds(clock.Now());
  clock.Advance(std::chrono::milliseconds(100));
  EXPECT_EQ(YearMilliseconds(clock.Now()), 0);
  // 23:59:59.900 on 31 December 2025 is 100 ms short of 365 full days. Advancing those 100 ms
  // lands on New Year, where the count starts again at zero.
  EXPECT_EQ(before, 365 * kDay - 100);
}

TEST(SystemClock, NowLiesWithinTheCurrentYear) {
  const SystemClock clock;
  const int64_t milliseconds = YearMilliseconds(clock.Now());
  EXPECT_GE(milliseconds, 0);
  // A leap year has 366 days, so any real moment must lie below that bound.
  EXPECT_LT(milliseconds, 366 * kDay);
  const SteadyTime first = clock.SteadyNow();
  const SteadyTime second = clock.SteadyNow();
  EXPECT_LE(first, second);
}

}  // namespace
}  // namespace velkaro
