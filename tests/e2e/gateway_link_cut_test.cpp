// A gateway pair run as real processes whose link fails: cut for ten seconds (and, run by hand
// with --gtest_also_run_disabled_tests, for ten minutes) in a network namespace of the test's own
// (skipped where no such namespace can be made), or slowed by a relay
// on loopback that holds every byte back in each direction. Both gateways live through either. A
// cut shows as a failed exchange in each one's status flags while it lasts and clears after, and
// the Asynchronous changes made during it arrive once the link is back; a slow link shows no
// failure at all and mirrors every kind.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/e2e/private_loopback.h"
#include "tests/e2e/slow_link_relay.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;
using namespace status_flags;

constexpr auto kSlowDelay = 300ms;

class GatewayLinkCutTest : public GatewayPairTest {
 protected:
  void SetUp() override {
    if (!loopback_.Entered()) GTEST_SKIP() << "no network namespace of the test's own: " << loopback_.Why();
    GatewayPairTest::SetUp();
  }
  // Starts the pair, cuts the link for `length` with a change made on each side during the cut,
  // and checks the flags during and after it and that both changes arrive once it ends.
  void CutFor(std::chrono::seconds length);

  PrivateLoopback loopback_;
};

void GatewayLinkCutTest::CutFor(std::chrono::seconds length) {
  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected));
  ASSERT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kPeerLists + kTcpConnected + kOpcConnected));

  ASSERT_TRUE(loopback_.Cut()) << loopback_.Why();
  const auto cutStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected + kTcpReadError));
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kPeerLists + kTcpConnected + kOpcConnected + kTcpReadError));
  ASSERT_TRUE(SetItem(Side::A, items::kAsyncSource, 61));
  ASSERT_TRUE(SetItem(Side::B, items::kAsyncSource, 62));
  std::this_thread::sleep_until(cutStart + length);
  ASSERT_TRUE(Gateway(Side::A).started() && !Gateway(Side::A).WaitForExit(0ms)) << "gateway A ended";
  ASSERT_TRUE(Gateway(Side::B).started() && !Gateway(Side::B).WaitForExit(0ms)) << "gateway B ended";
  EXPECT_NE(ItemNumber(Side::B, items::kAsyncDestination), 61);
  EXPECT_NE(ItemNumber(Side::A, items::kAsyncDestination), 62);

  ASSERT_TRUE(loopback_.Restore()) << loopback_.Why();
  EXPECT_TRUE(WaitForNumber(Side::B, items::kAsyncDestination, 61));
  EXPECT_TRUE(WaitForNumber(Side::A, items::kAsyncDestination, 62));
  EXPECT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected));
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kPeerLists + kTcpConnected + kOpcConnected));
}

TEST_F(GatewayLinkCutTest, ACutOfTenSecondsIsShownInTheStatusFlagsAndTheChangesMadeDuringItArriveAfterIt) {
  CutFor(10s);
}

// Too long for the test suite: run by hand.
TEST_F(GatewayLinkCutTest, DISABLED_ACutOfTenMinutesIsShownInTheStatusFlagsAndTheChangesMadeDuringItArriveAfterIt) {
  CutFor(10min);
}

using GatewaySlowLinkTest = GatewayPairTest;

TEST_F(GatewaySlowLinkTest, ALinkSlowedTo300MillisecondsStillMirrorsEveryKind) {
  SlowLinkRelay towardsB(Port(Side::B), kSlowDelay);
  SlowLinkRelay towardsA(Port(Side::A), kSlowDelay);
  SendRequestsTo(Side::A, towardsB.Port());
  SendRequestsTo(Side::B, towardsA.Port());
  ASSERT_TRUE(StartPairExchanging());

  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 71, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 72, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kLoadedSource, 73, items::kLoadedDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kSyncSource, 74, items::kSyncDestination));
  EXPECT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected));
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kPeerLists + kTcpConnected + kOpcConnected));
  // A slow exchange is neither a failed one nor one cut for taking too long.
  for (Side side : {Side::A, Side::B}) {
    for (const char* failure : {"Ошибка получения данных по TCP/IP", "Прервано"})
      EXPECT_EQ(Gateway(side).CountLogLines(failure), 0u) << Gateway(side).LogText();
  }
  // The requests of both gateways went through the slow link.
  EXPECT_GT(towardsB.ConnectionsRelayed(), 0);
  EXPECT_GT(towardsA.ConnectionsRelayed(), 0);
  ASSERT_TRUE(Gateway(Side::A).started() && !Gateway(Side::A).WaitForExit(0ms)) << "gateway A ended";
  ASSERT_TRUE(Gateway(Side::B).started() && !Gateway(Side::B).WaitForExit(0ms)) << "gateway B ended";
}

}  // namespace
}  // namespace velkaro::test
