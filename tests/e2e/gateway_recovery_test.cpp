// Recovery of a gateway pair run as real processes: a simulated OPC server killed and started
// again (also in the middle of a gateway's write packets), and a gateway killed and started
// again. After each, the pair realigns, values flow in both directions once more, and no value
// received meanwhile is lost.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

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

// Forty Asynchronous channels change on host A. Simulator B answers gateway B's first write that
// carries one of them and then hangs, holding every later request unanswered, and is killed while
// it hangs: gateway B's later packets are sure to be unwritten when the server is lost, however
// many of them it had sent ahead. The values keep coming while the server is away. Each value is
// sent once. A value the killed simulator had taken is gone with it (the one that comes back
// starts empty); gateway B must keep every other one and write it into the simulator that comes
// back.
TEST_F(GatewayRecoveryTest, ValuesWhoseWritesALostOpcServerCutShortAreWrittenOnceItIsBack) {
  constexpr size_t kBulk = 40;
  const auto value = [](size_t i) { return 500.0 + static_cast<double>(i); };
  AddBulkChannels(kBulk);
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartPairExchanging());
  const std::unique_ptr<ChildProcess> watch = Simulator(Side::B).StartControl("watch");
  // The watch registers with the simulator some time after it starts: probe until it reports.
  int probe = 0;
  ASSERT_TRUE(WaitUntil([&] { return SetItem(Side::B, "Watch.Probe", ++probe) && watch->WaitForOutput("Watch.Probe", 200ms); },
                        kWait))
      << "the watch of simulator B does not report";
  const CommandResult stall = Simulator(Side::B).Control("stall", {"Write", "1", "--item", items::BulkDestination(0)});
  ASSERT_EQ(stall.exitStatus, 0) << stall.err;

  std::thread changes([&] {
    for (size_t i = 0; i < kBulk; ++i) EXPECT_TRUE(SetItem(Side::A, items::BulkSource(i), value(i)));
  });
  const bool writing = watch->WaitForOutput("write " + items::BulkDestination(0) + " = ", kWait);
  Simulator(Side::B).Kill();
  changes.join();
  ASSERT_TRUE(writing) << "gateway B did not write the first changed channel";
  // The watch ends with the killed simulator, after every write that simulator acknowledged.
  ASSERT_TRUE(watch->WaitForOutput("has stopped", kWait)) << watch->OutputRead();
  const auto takenByTheKilledSimulator = [&](size_t i) {
    const std::string line = "write " + items::BulkDestination(i) + " = " + std::to_string(500 + i) + " (";
    return watch->OutputRead().find(line) != std::string::npos;
  };
  ASSERT_TRUE(WaitForLogLines(Side::B, kOpcLost));
  ASSERT_TRUE(Simulator(Side::B).Start());

  EXPECT_TRUE(WaitForLogLines(Side::B, kOpcConnected, 2));
  size_t waiting = 0;
  for (size_t i = 0; i < kBulk; ++i) {
    if (takenByTheKilledSimulator(i)) continue;
    ++waiting;
    SCOPED_TRACE(items::BulkDestination(i));
    EXPECT_TRUE(WaitForNumber(Side::B, items::BulkDestination(i), value(i)));
  }
  // The hung simulator took one packet at most: ten values.
  EXPECT_GE(waiting, kBulk - 10) << watch->OutputRead();
}

}  // namespace
}  // namespace velkaro::test
