// A gateway process flooded with connections from its peer's own address while the pair runs:
// it serves at most its sixteen connections at once and refuses the rest, its threads, memory
// and descriptors stay bounded, it logs the refusals once, and the exchange is back within two
// seconds of the flood's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/peer_link.h"
#include "tests/e2e/connection_flood.h"
#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/process_usage.h"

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
  EXPECT_LE(most.residentKiB, before->residentKiB + kResidentGrowthKiB);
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

}  // namespace
}  // namespace velkaro::test
