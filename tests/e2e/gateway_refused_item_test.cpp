// One bad item stops only itself, with real processes: both simulators know only the items of a
// list file, and each kind's channel list names one item they do not know. Every other channel of
// every kind mirrors both ways, and the bad channels cross as nothing, not as 0.0.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/gateway_pair_fixture.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kSections[] =
    "[Asynchronous]\n"
    "Local.Pump1=Remote.Pump1\n"
    "Local.Pump2=Bad.Pump2.Destination\n"  // written nowhere
    "Local.Pump3=Remote.Pump3\n"
    "\n"
    "[AsynchronousLoaded]\n"
    "Local.Valve1=Remote.Valve1\n"
    "Bad.Valve2.Source=Remote.Valve2\n"  // read nowhere
    "Local.Valve3=Remote.Valve3\n"
    "\n"
    "[Synchronous]\n"
    "Local.Counter1=Remote.Counter1\n"
    "Bad.Counter2.Source=Remote.Counter2\n"  // read nowhere
    "Local.Counter3=Remote.Counter3\n";

constexpr char kKnownItems[] =
    "Local.Pump1\nRemote.Pump1\nLocal.Pump2\nLocal.Pump3\nRemote.Pump3\n"
    "Local.Valve1\nRemote.Valve1\nRemote.Valve2\nLocal.Valve3\nRemote.Valve3\n"
    "Local.Counter1\nRemote.Counter1\nRemote.Counter2\nLocal.Counter3\nRemote.Counter3\n"
    "Gateway.Status\nGateway.Heartbeat\n";

class GatewayRefusedItemTest : public GatewayPairTest {
 protected:
  GatewayRefusedItemTest() : GatewayPairTest({}, kKnownItems) {}
  void SetUp() override {
    UseChannelSections(kSections);
    GatewayPairTest::SetUp();
  }
};

TEST_F(GatewayRefusedItemTest, OneBadItemInEachKindLeavesEveryOtherChannelMirroring) {
  ASSERT_TRUE(StartGateway(Side::A).started());
  ASSERT_TRUE(WaitForLogLines(Side::A, "Установлено соединение с OPC"));
  ASSERT_TRUE(StartGateway(Side::B).started());

  const struct {
    const char* source;
    const char* destination;
  } good[] = {// Synchronous first: once it crosses both ways, every change of every kind is sent.
              {"Local.Counter1", "Remote.Counter1"}, {"Local.Counter3", "Remote.Counter3"},
              {"Local.Valve1", "Remote.Valve1"},     {"Local.Valve3", "Remote.Valve3"},
              {"Local.Pump1", "Remote.Pump1"},       {"Local.Pump3", "Remote.Pump3"}};
  double value = 10;
  for (int round = 0; round < 2; ++round) {
    for (const auto& channel : good) {
      EXPECT_TRUE(ExpectMirrored(Side::A, channel.source, ++value, channel.destination));
      EXPECT_TRUE(ExpectMirrored(Side::B, channel.source, ++value, channel.destination));
    }
  }
  // The channel whose destination is refused still reads its source; nothing is written for it.
  EXPECT_TRUE(SetItem(Side::A, "Local.Pump2", 77));
  EXPECT_TRUE(ExpectMirrored(Side::A, "Local.Pump1", ++value, "Remote.Pump1"));

  for (Side side : {Side::A, Side::B}) {
    SCOPED_TRACE("host " + Name(side));
    // The destinations of the channels whose sources are refused were never written.
    EXPECT_EQ(ItemNumber(side, "Remote.Valve2"), std::nullopt);
    EXPECT_EQ(ItemNumber(side, "Remote.Counter2"), std::nullopt);
    for (const char* line : {"Невозможно добавить канал Bad.Pump2.Destination в гр.\"Асинхронные-Запись\"",
                             "Невозможно добавить канал Bad.Valve2.Source в гр.\"Асинх.загр.-Чтение\"",
                             "Невозможно добавить канал Bad.Counter2.Source в гр.\"Синхронные-Чтение\""})
      EXPECT_EQ(Gateway(side).CountLogLines(line), 1u) << line;
    // 18 channel items and 2 Diagnostic items, 3 of them refused.
    EXPECT_EQ(Gateway(side).CountLogLines("Добавлено 17 каналов"), 1u) << Gateway(side).LogText();
    EXPECT_EQ(Gateway(side).CountLogLines("Невозможно прочитать"), 0u);
    EXPECT_EQ(Gateway(side).CountLogLines("Невозможно записать"), 0u);
    EXPECT_EQ(Gateway(side).CountLogLines("Невозможно создать гр."), 0u);
  }
}

}  // namespace
}  // namespace velkaro::test
