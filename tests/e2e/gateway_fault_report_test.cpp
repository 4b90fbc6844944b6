// A gateway pair run as real processes meeting faults that must show where the operator looks, and
// only once: a peer that refuses the other's address, a pair without loaded channels, a peer whose
// channel lists keep breaking off, an OPC server that dies while no read or diagnostic write would
// meet it, and a request followed by more bytes than the server reads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "link/peer_link.h"
#include "link/value_frame.h"
#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/raw_section_peer.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;
using namespace status_flags;

constexpr char kOpcConnectedLine[] = "Установлено соединение с OPC";
constexpr char kOpcLost[] = "Нет соединения по OPC";
constexpr char kTcpConnectedLine[] = "Установлено соединение по TCP/IP с ";
constexpr char kTcpReadFailed[] = "Ошибка получения данных по TCP/IP";
constexpr char kListBroken[] = "Ошибка получения списка каналов Asynchronous по TCP/IP";
constexpr char kSlaveAligned[] = "Получены первые значения загружаемых каналов";
constexpr char kMasterAligned[] = "Инициализация закончена (Переданы первые значения каналов)";
constexpr char kLoadedAdviseFailed[] = "Failed to set up advise callback";

using GatewayFaultReportTest = GatewayPairTest;

// Sixteen clients hold every connection host A serves, waiting out its read time-out: host B's
// exchanges are refused for lack of room while they last. B's status shows the failed exchange,
// not a healthy one that brings nothing, and clears once B is served again.
TEST_F(GatewayFaultReportTest, APeerRefusedByTheOtherShowsItsFailedExchangesInItsStatus) {
  Options(Side::A).readTimeout = 10000;
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartPairExchanging());
  constexpr double kHealthy = kPeerLists + kTcpConnected + kOpcConnected;
  ASSERT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kHealthy));

  std::vector<TcpSocket> held;
  for (size_t i = 0; i < PeerLink::kMaxConnections; ++i) {
    held.push_back(RawConnect(Port(Side::A)));
    std::string greeting;
    ASSERT_EQ(held.back().ReadLine(greeting, kTestWait), IoOutcome::Ok) << i;
  }
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kHealthy + kTcpReadError, 5s));
  std::this_thread::sleep_for(1s);  // ten more of B's exchanges, each refused
  EXPECT_EQ(ItemNumber(Side::B, items::kStatusFlags), kHealthy + kTcpReadError) << Gateway(Side::B).LogText();

  held.clear();
  EXPECT_TRUE(WaitForNumber(Side::B, items::kStatusFlags, kHealthy));
}

TEST_F(GatewayFaultReportTest, APairWithoutLoadedChannelsAlignsWithoutASubscriptionFailure) {
  Options(Side::A).loadedList = false;
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(WaitForLogLines(Side::B, kSlaveAligned));
  ASSERT_TRUE(WaitForLogLines(Side::A, kMasterAligned));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 5, items::kAsyncDestination));

  for (const Side side : {Side::A, Side::B})
    EXPECT_EQ(Gateway(side).CountLogLines(kLoadedAdviseFailed), 0u) << Gateway(side).LogText();
}

// A SECTION answer that says five entries and carries two: a list that always breaks off.
const std::string kBrokenListAnswer("\0\0\0\5A=B\r\nC=D\r\n", 13);

// Host B finds its peer at every search (once a second) and never gets a list whole: one run of
// broken answers, one line for it and one for the connection.
TEST_F(GatewayFaultReportTest, APeerWhoseListsKeepBreakingOffIsReportedOnce) {
  RawSectionPeer peer(kBrokenListAnswer);
  SendRequestsTo(Side::B, peer.Port());
  ASSERT_TRUE(StartGateway(Side::B).started());

  ASSERT_TRUE(WaitUntil([&] { return peer.Requests() >= 5; }, kWait)) << peer.Requests() << " requests";
  EXPECT_EQ(Gateway(Side::B).CountLogLines(kListBroken), 1u) << Gateway(Side::B).LogText();
  EXPECT_EQ(Gateway(Side::B).CountLogLines(kTcpConnectedLine), 1u) << Gateway(Side::B).LogText();
}

// With its peer away host B reads no Synchronous channel, and with one Diagnostic item it writes
// none: only its question for the server's status can find the server dead.
TEST_F(GatewayFaultReportTest, AnOpcServerThatDiesWhileNothingMeetsItIsNoticedAndReconnected) {
  Options(Side::B).diagnosticItems = 1;
  WriteConfiguration(Side::B, false);
  ASSERT_TRUE(StartPairExchanging());
  Gateway(Side::A).Kill();
  ASSERT_TRUE(WaitForLogLines(Side::B, kTcpReadFailed));

  Simulator(Side::B).Kill();
  EXPECT_TRUE(WaitForLogLines(Side::B, kOpcLost));
  ASSERT_TRUE(Simulator(Side::B).Start());
  EXPECT_TRUE(WaitForLogLines(Side::B, kOpcConnectedLine, 2));
}

// A VALUES request followed by more than the server's first receive takes: the answer arrives
// whole and the connection ends in order, not in a reset that drops the answer.
TEST_F(GatewayFaultReportTest, ARequestFollowedByMoreBytesThanTheServerReadsGetsItsWholeAnswer) {
  ASSERT_TRUE(StartPairExchanging());
  TcpSocket client = RawConnect(Port(Side::A));
  ASSERT_EQ(client.SendAll("VALUES\r\n" + std::string(5000, 'x'), kTestWait), IoOutcome::Ok);

  const ReadAllResult answer = ReadAll(client);
  EXPECT_EQ(answer.outcome, IoOutcome::Ok);
  const std::string greeting = "Hello\r\n";
  ASSERT_GE(answer.bytes.size(), greeting.size());
  EXPECT_EQ(std::string(answer.bytes.begin(), answer.bytes.begin() + greeting.size()), greeting);
  const size_t frameBytes = answer.bytes.size() - greeting.size();
  EXPECT_EQ(frameBytes % kValueRecordSize, 0u);
  EXPECT_GE(frameBytes / kValueRecordSize, 3u);
}

}  // namespace
}  // namespace velkaro::test
