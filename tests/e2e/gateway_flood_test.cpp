// A gateway process flooded with connections from its peer's own address while the pair runs:
// it serves at most its sixteen connections at once and refuses the rest, its threads, memory
// and descriptors stay bounded, it logs the refusals once, and the exchange is back within two
// seconds of the flood's end. A burst of large answers leaves no memory behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "link/peer_link.h"
#include "tests/e2e/connection_flood.h"
#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/process_usage.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kTooManyConnections[] = "Отклонено соединение по TCP/IP: слишком много одновременных соединений";
constexpr size_t kFloodConnections = 300;
constexpr auto kFloodLength = 10s;
constexpr auto kExchangeBack = 2s;
// Resident memory a gateway may add while it serves sixteen connections and refuses the rest.
constexpr uint64_t kResidentGrowthKiB = 16 * 1024;

using GatewayFloodTest = GatewayPairTest;

TEST_F(GatewayFloodTest, AFloodFromThePeersAddressIsServedSixteenAtATimeAndTheExchangeComesBackAfterIt) {
  ASSERT_TRUE(StartPairExchanging());
  const pid_t gatewayA = Gateway(Side::A).pid();
  const std::optional<ProcessUsage> before = ReadProcessUsage(gatewayA);
  ASSERT_TRUE(before.has_value());

  ProcessUsage most = *before;
  bool gatewayEnded = false;
  const FloodOutcome flood = FloodPort(Port(Side::A), kFloodConnections, kFloodLength, [&] {
    const std::optional<ProcessUsage> now = ReadProcessUsage(gatewayA);
    if (!now) {
      gatewayEnded = true;
      return;
    }
    most.threads = std::max(most.threads, now->threads);
    most.residentKiB = std::max(most.residentKiB, now->residentKiB);
    most.descriptors = std::max(most.descriptors, now->descriptors);
  });

  ASSERT_FALSE(gatewayEnded);
  EXPECT_GE(flood.connectionsMade, kFloodConnections);
  EXPECT_GE(flood.mostGreetedAtOnce, 1u);
  EXPECT_LE(flood.mostGreetedAtOnce, PeerLink::kMaxConnections);
  EXPECT_LE(most.threads, before->threads + PeerLink::kMaxConnections);
  // What the serving threads' instrumentation holds (ThreadSanitizer's) is not the gateway's.
  EXPECT_LE(most.residentKiB, before->residentKiB + kResidentGrowthKiB +
                                  (most.threads - before->threads) * kInstrumentationKiBPerThread);
  // Each served connection holds one descriptor; the refused ones are closed at once.
  EXPECT_LE(most.descriptors, before->descriptors + PeerLink::kMaxConnections + 2);
  EXPECT_TRUE(WaitForLogLines(Side::A, kTooManyConnections));

  // Host B's requests were refused with the flood, and B answers A's with empty frames while its
  // read error stands: values flow neither way until B's next request is served.
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kSyncSource, 4241, items::kSyncDestination, kExchangeBack));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kSyncSource, 4242, items::kSyncDestination, kExchangeBack));
  // The flood's refusals came in rounds all through it: one run, one line.
  EXPECT_EQ(Gateway(Side::A).CountLogLines(kTooManyConnections), 1u) << Gateway(Side::A).LogText();
}

// Sixteen clients at once fetch the channel list of a gateway that holds twenty thousand channels,
// each several times: every answer is built whole on its serving thread. Once the burst is over
// the gateway gives that memory back.
TEST_F(GatewayFloodTest, ABurstOfSectionAnswersGivesItsMemoryBackOnceItIsOver) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory out of the gateway's reach";
  constexpr size_t kChannels = 20000;
  constexpr int kAnswersPerClient = 3;
  AddBulkChannels(kChannels);
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartGateway(Side::A).started());
  ASSERT_TRUE(WaitForLogLines(Side::A, "Установлено соединение с OPC"));
  const pid_t gatewayA = Gateway(Side::A).pid();
  const std::optional<ProcessUsage> before = ReadProcessUsage(gatewayA);
  ASSERT_TRUE(before.has_value());

  std::atomic<int> wholeAnswers = 0;
  std::vector<std::thread> clients;
  for (size_t c = 0; c < PeerLink::kMaxConnections; ++c) {
    clients.emplace_back([&] {
      for (int i = 0; i < kAnswersPerClient; ++i) {
        TcpSocket client = RawConnect(Port(Side::A));
        if (client.SendAll(std::string_view("SECTION\r\nAsynchronous\r\n"), kTestWait) != IoOutcome::Ok) continue;
        ByteBuffer answer;
        if (client.ReadToEnd(answer, size_t{64} << 20, kTestWait) == IoOutcome::Ok && answer.size() > kChannels * 20)
          ++wholeAnswers;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  ASSERT_GE(wholeAnswers, static_cast<int>(PeerLink::kMaxConnections));

  std::optional<ProcessUsage> after;
  EXPECT_TRUE(WaitUntil(
      [&] {
        after = ReadProcessUsage(gatewayA);
        return after && after->residentKiB <= before->residentKiB + kResidentGrowthKiB;
      },
      kExchangeBack))
      << "resident " << (after ? after->residentKiB : 0) << " KiB, " << before->residentKiB << " KiB before";
}

}  // namespace
}  // namespace velkaro::test
