// Recovery of a gateway pair run as real processes: a simulated OPC server killed and started
// again, and a gateway killed and started again. After each, the pair realigns and values flow
// in both directions once more.
#include <gtest/gtest.h>

#include "tests/e2e/gateway_pair_fixture.h"

namespace velkaro::test {
namespace {

constexpr char kOpcConnected[] = "Установлено соединение с OPC";
constexpr char kOpcLost[] = "Нет соединения по OPC";
constexpr char kTcpReadFailed[] = "Ошибка получения данных по TCP/IP";
constexpr char kSlaveAligned[] = "Получены первые значения загружаемых каналов";
constexpr char kMasterAligned[] = "Инициализация закончена (Переданы первые значения каналов)";

using GatewayRecoveryTest = GatewayPairTest;

TEST_F(GatewayRecoveryTest, AGatewayWhoseOpcServerCameBackBecomesTheYoungerAndRealigns) {
  ASSERT_TRUE(StartPairExchanging());
  ASSERT_EQ(Gateway(Side::A).CountLogLines(kSlaveAligned), 0u) << "host A started first and is the older one";

  Simulator(Side::A).Kill();
  ASSERT_TRUE(WaitForLogLines(Side::A, kOpcLost));
  ASSERT_TRUE(Simulator(Side::A).Start());

  EXPECT_TRUE(WaitForLogLines(Side::A, kOpcConnected, 2));
  // The reconnection restarted A's uptime: A now takes the loaded values as the younger one.
  EXPECT_TRUE(WaitForLogLines(Side::A, kSlaveAligned));
  ASSERT_TRUE(WaitUntilExchanging());
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 21, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 22, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kLoadedSource, 8.5, items::kLoadedDestination));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kLoadedSource, 9.5, items::kLoadedDestination));
}

TEST_F(GatewayRecoveryTest, TheSurvivorReportsTheLostPeerAndExchangesAgainAfterItsRestart) {
  ASSERT_TRUE(StartPairExchanging());

  Gateway(Side::B).Kill();
  ASSERT_TRUE(WaitForLogLines(Side::A, kTcpReadFailed));
  StartGateway(Side::B);

  // The failed exchange re-armed the survivor's alignment: as the older one it offers its loaded
  // values again, and the restarted gateway takes them.
  EXPECT_TRUE(WaitForLogLines(Side::A, kMasterAligned, 2));
  EXPECT_TRUE(WaitForLogLines(Side::B, kSlaveAligned, 2));
  ASSERT_TRUE(WaitUntilExchanging());
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 31, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 32, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kLoadedSource, 33.5, items::kLoadedDestination));
  // The outage was one run of failed exchanges: one line for it.
  EXPECT_EQ(Gateway(Side::A).CountLogLines(kTcpReadFailed), 1u);
}

}  // namespace
}  // namespace velkaro::test
