// A gateway pair run as real processes whose answers to one gateway's VALUES requests pass through
// a relay that spoils them (tests/e2e/answer_fault_proxy.h): a peer that never greets, greets and
// then hangs, trickles its answer, or sends a frame cut short, with a wrong checksum, of 70 MiB,
// or of a million records naming channels no list has. Gateway A takes none of the values of a
// spoiled frame, says so in its log, keeps its memory and threads bounded, and takes the values
// again within a few ticks of the peer answering whole.
#include <gtest/gtest.h>

#include <memory>

#include "link/peer_link.h"
#include "tests/e2e/answer_fault_proxy.h"
#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/process_usage.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kReadFailed[] = "Ошибка получения данных по TCP/IP";
constexpr char kChecksumFailed[] = "Ошибка получения данных по TCP/IP (ошибка в контр.сумме)";
constexpr char kAnswerCut[] = "Прервано соединение по TCP/IP: ответ не получен вовремя";

// The default ReadTimeout of the peer link.
constexpr auto kReadTimeout = 2000ms;
// From the first whole answer until a Synchronous value is written on the other host: the
// exchange that was held when the peer began to answer whole ends within the read time-out or the
// trickled answer's allowance (below one more read time-out for these small frames), then gateway
// A takes the master step again and completes it on B's next request, a few ticks of 100 ms.
constexpr auto kRecovery = 2 * kReadTimeout + 2s;
// What a gateway of this small pair may hold beyond its resident memory before the fault: the
// largest answer it reads (64 MiB) must be given back.
constexpr uint64_t kResidentGrowthKiB = 16 * 1024;
// Spoiled answers a fault must have met after the value under test changed, so that the frames
// carrying it were among them.
constexpr int kSpoiledAfterChange = 3;

struct FaultCase {
  const char* name;
  AnswerFault fault;
  const char* logLine;  // the line gateway A writes for it; null when the frame is taken
};

void PrintTo(const FaultCase& each, std::ostream* out) { *out << each.name; }

class GatewayAnswerFaultTest : public GatewayPairTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GatewayAnswerFaultTest, NoValueOfASpoiledAnswerIsTakenAndTheExchangeRecoversOnceThePeerAnswersWhole) {
  const FaultCase& fault = GetParam();
  AnswerFaultProxy relay(Port(Side::B));
  SendRequestsTo(Side::A, relay.Port());
  ASSERT_TRUE(StartPairExchanging());
  const pid_t gatewayA = Gateway(Side::A).pid();
  const std::optional<ProcessUsage> before = ReadProcessUsage(gatewayA);
  ASSERT_TRUE(before.has_value());
  const size_t linesBefore = fault.logLine ? Gateway(Side::A).CountLogLines(fault.logLine) : 0;

  relay.SetFault(fault.fault);
  // Synchronous values go in every frame: each spoiled answer carried this one.
  constexpr double kSpoiledValue = 777;
  const int spoiledBefore = relay.SpoiledAnswers();
  ASSERT_TRUE(SetItem(Side::B, items::kSyncSource, kSpoiledValue));
  ASSERT_TRUE(WaitUntil([&] { return relay.SpoiledAnswers() >= spoiledBefore + kSpoiledAfterChange; }, kWait))
      << "spoiled answers: " << relay.SpoiledAnswers();
  if (fault.logLine) {
    EXPECT_TRUE(WaitForLogLines(Side::A, fault.logLine, linesBefore + 1));
  }
  EXPECT_NE(ItemNumber(Side::A, items::kSyncDestination), kSpoiledValue);
  const std::optional<ProcessUsage> during = ReadProcessUsage(gatewayA);
  ASSERT_TRUE(during.has_value()) << "gateway A ended";

  relay.SetFault(AnswerFault::None);
  const auto answering = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForNumber(Side::A, items::kSyncDestination, kSpoiledValue, kRecovery));
  SCOPED_TRACE("recovered after " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - answering).count()) + " ms");
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 12.5, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 13.5, items::kAsyncDestination));

  const std::optional<ProcessUsage> after = ReadProcessUsage(gatewayA);
  ASSERT_TRUE(after.has_value()) << "gateway A ended";
  EXPECT_LE(after->residentKiB, before->residentKiB + kResidentGrowthKiB);
  EXPECT_LE(during->threads, before->threads + PeerLink::kMaxConnections);
  EXPECT_LE(after->descriptors, before->descriptors + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GatewayAnswerFaultTest,
    ::testing::Values(FaultCase{"NoGreeting", AnswerFault::NoGreeting, kReadFailed},
                      FaultCase{"SilentAfterRequest", AnswerFault::SilentAfterRequest, kReadFailed},
                      FaultCase{"Trickle", AnswerFault::Trickle, kAnswerCut},
                      FaultCase{"CutAtRandomByte", AnswerFault::CutAtRandomByte, kReadFailed},
                      FaultCase{"WrongChecksum", AnswerFault::WrongChecksum, kChecksumFailed},
                      FaultCase{"Oversized", AnswerFault::Oversized, kReadFailed},
                      FaultCase{"MillionForeignRecords", AnswerFault::MillionForeignRecords, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro::test
