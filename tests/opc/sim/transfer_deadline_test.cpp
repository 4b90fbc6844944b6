#include "opc/sim/transfer_deadline.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkaro::opc::sim {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const Deadline kStart{1h};

struct Move {
  milliseconds at;  // after kStart
  size_t bytes;
};

struct DeadlineCase {
  const char* name;
  std::vector<Move> moves;
  std::chrono::microseconds expected;  // after kStart
};

class CallDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

// A call with a reply wait of 1 s; the slowest server streams 1,000,000 bytes a second.
TEST_P(CallDeadlineTest, FollowsTheBytesWithinItsTotalBound) {
  TransferDeadline deadline = TransferDeadline::ForCall(1s, kStart);
  for (const Move& move : GetParam().moves) deadline.Moved(move.bytes, kStart + move.at);
  EXPECT_EQ(deadline.When(), kStart + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallDeadlineTest,
    ::testing::Values(
        DeadlineCase{"NothingMoved", {}, 1000ms},
        // 10 MB in 4 s earn 10 s; the last bytes came at 4 s.
        DeadlineCase{"SteadyStream", {{1000ms, 2'500'000}, {2000ms, 2'500'000}, {3000ms, 2'500'000}, {4000ms, 2'500'000}},
                     5000ms},
        // A byte every 900 ms is never silent for the wait, and earns 1 µs a byte.
        DeadlineCase{"Trickle", {{900ms, 1}, {1800ms, 1}, {2700ms, 1}}, 1000ms + 3us},
        // 500,000 bytes earn 500 ms: the bound stops the call before the wait since them ends.
        DeadlineCase{"BoundBeforeSilence", {{900ms, 500'000}}, 1500ms}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return info.param.name; });

TEST(FixedDeadlineTest, StaysWhereItWasSet) {
  TransferDeadline deadline = TransferDeadline::Fixed(kStart);
  deadline.Moved(5'000'000, kStart - 1ms);
  EXPECT_EQ(deadline.When(), kStart);
}

}  // namespace
}  // namespace velkaro::opc::sim
