// Values mirrored between two gateway processes through their simulated OPC servers: the three
// channel kinds in both directions, the start-up alignment of the loaded channels, and the
// Diagnostic items each gateway publishes into its own server.
#include <gtest/gtest.h>

#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

constexpr char kSlaveAligned[] = "Получены первые значения загружаемых каналов";
constexpr char kMasterAligned[] = "Инициализация закончена (Переданы первые значения каналов)";

using namespace status_flags;

using GatewayExchangeTest = GatewayPairTest;

TEST_F(GatewayExchangeTest, EveryChannelKindIsMirroredBothWays) {
  struct Case {
    const char* kind;
    const char* source;
    const char* destination;
  };
  const Case cases[] = {
      {"Asynchronous", items::kAsyncSource, items::kAsyncDestination},
      {"AsynchronousLoaded", items::kLoadedSource, items::kLoadedDestination},
      {"Synchronous", items::kSyncSource, items::kSyncDestination},
  };
  ASSERT_TRUE(StartPairExchanging());

  double value = 10.25;
  for (const Case& each : cases) {
    for (Side from : {Side::A, Side::B}) {
      SCOPED_TRACE(std::string(each.kind) + " from host " + Name(from));
      value += 1;
      EXPECT_TRUE(ExpectMirrored(from, each.source, value, each.destination));
      // A second change travels as well: channels send on every change, not only the first.
      EXPECT_TRUE(ExpectMirrored(from, each.source, -value, each.destination));
    }
  }
}

TEST_F(GatewayExchangeTest, TheYoungerGatewayTakesTheLoadedValuesOfTheOlderOne) {
  ASSERT_TRUE(SetItem(Side::A, items::kLoadedSource, 42.5));
  ASSERT_TRUE(SetItem(Side::B, items::kLoadedDestination, -1));

  ASSERT_TRUE(StartPairExchanging());

  EXPECT_TRUE(WaitForLogLines(Side::B, kSlaveAligned));
  EXPECT_TRUE(WaitForLogLines(Side::A, kMasterAligned));
  EXPECT_TRUE(WaitForNumber(Side::B, items::kLoadedDestination, 42.5));
  EXPECT_EQ(ItemNumber(Side::A, items::kLoadedSource), 42.5);
  EXPECT_EQ(Gateway(Side::A).CountLogLines(kSlaveAligned), 0u);
  EXPECT_EQ(Gateway(Side::B).CountLogLines(kMasterAligned), 0u);
}

// A loaded channel whose item is its own destination holds one value for both hosts: the state
// the running host keeps, which a host that starts later must take rather than overwrite.
TEST_F(GatewayExchangeTest, TheOlderGatewayKeepsTheValueOfALoadedItemBothHostsShare) {
  ASSERT_TRUE(SetItem(Side::A, items::kSharedLoaded, 3));
  ASSERT_TRUE(SetItem(Side::B, items::kSharedLoaded, 9));

  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(WaitForLogLines(Side::A, kMasterAligned));

  EXPECT_TRUE(WaitForNumber(Side::B, items::kSharedLoaded, 3));
  // One more round of exchange both ways: the younger one's old value has had every chance to
  // travel back.
  ASSERT_TRUE(WaitUntilExchanging());
  EXPECT_EQ(ItemNumber(Side::A, items::kSharedLoaded), 3);
  EXPECT_EQ(ItemNumber(Side::B, items::kSharedLoaded), 3);
}

// Items the older gateway's server has never had a value for wait for initial data (quality
// 0x20, an empty placeholder, as real servers report them): the younger one's copies keep what
// they hold, and nothing made up crosses as 0; the first real value does cross.
TEST_F(GatewayExchangeTest, AnItemWaitingForInitialDataOverwritesNothingOnThePeer) {
  ASSERT_TRUE(SetItem(Side::B, items::kLoadedDestination, -1));
  ASSERT_TRUE(SetItem(Side::B, items::kAsyncDestination, -2));

  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(WaitForLogLines(Side::B, kSlaveAligned));
  ASSERT_TRUE(WaitForLogLines(Side::A, kMasterAligned));
  // Two more rounds both ways: anything A's first-value read, its re-send window or its
  // subscription took would have crossed by now.
  ASSERT_TRUE(WaitUntilExchanging());
  ASSERT_TRUE(WaitUntilExchanging());
  EXPECT_EQ(ItemNumber(Side::B, items::kLoadedDestination), -1);
  EXPECT_EQ(ItemNumber(Side::B, items::kAsyncDestination), -2);

  EXPECT_TRUE(ExpectMirrored(Side::A, items::kLoadedSource, 0, items::kLoadedDestination));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 0, items::kAsyncDestination));
}

// A text that holds a number crosses as that number, whichever VARIANTs the server's data
// streams carry: 24 bytes as the 64-bit simulator writes them by default, or 16 as a 32-bit
// server's.
class GatewayStreamVariantsTest : public GatewayPairTest, public ::testing::WithParamInterface<const char*> {
 protected:
  GatewayStreamVariantsTest() : GatewayPairTest({"--variant-size", GetParam()}) {}
};

TEST_P(GatewayStreamVariantsTest, ATextHoldingANumberCrossesThroughTheSubscriptions) {
  ASSERT_TRUE(StartPairExchanging());
  const struct {
    const char* source;
    const char* destination;
    const char* text;
    double number;
  } cases[] = {{items::kAsyncSource, items::kAsyncDestination, "7.5", 7.5},
               {items::kLoadedSource, items::kLoadedDestination, "-12.25", -12.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const CommandResult set = Simulator(Side::A).Control("set", {c.source, c.text, "--type", "str"});
    ASSERT_EQ(set.exitStatus, 0) << set.err;
    EXPECT_TRUE(WaitForNumber(Side::B, c.destination, c.number));
  }
  EXPECT_EQ(Gateway(Side::A).CountLogLines("не является числом"), 0u);
}

INSTANTIATE_TEST_SUITE_P(VariantSizes, GatewayStreamVariantsTest, ::testing::Values("24", "16"),
                         [](const auto& info) { return std::string("Variants") + info.param; });

TEST_F(GatewayExchangeTest, EachGatewayPublishesItsStatusFlagsAndAHeartbeat) {
  ASSERT_TRUE(StartPairExchanging());
  EXPECT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected));
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kPeerLists + kTcpConnected + kOpcConnected));

  for (Side side : {Side::A, Side::B}) {
    SCOPED_TRACE("heartbeat of host " + Name(side));
    const std::optional<double> first = ItemNumber(side, items::kHeartbeat);
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 0);
    EXPECT_LE(*first, 59);
    std::optional<double> later;
    EXPECT_TRUE(WaitUntil([&] { return (later = ItemNumber(side, items::kHeartbeat)) != first; }, kWait));
    EXPECT_TRUE(later.has_value());
  }

  Gateway(Side::B).Kill();
  EXPECT_TRUE(WaitForNumber(Side::A, items::kStatusFlags, kOwnLists + kTcpConnected + kOpcConnected + kTcpReadError));
}

}  // namespace
}  // namespace velkaro::test
