// The event log of a running gateway process deleted under it, and its disk full: mirroring goes
// on, a line that cannot be written is reported once on stderr, and logging resumes when it can.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "gateway/growth_watch.h"
#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/e2e/small_disk.h"
#include "tests/support/raw_tcp.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kForeignPeer[] = "Отклонено соединение по TCP/IP с чужого адреса 127.0.0.2";
constexpr char kLostLines[] = "velkaro: невозможно записать в протокол ";
constexpr size_t kDiskBytes = 1 << 20;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

using GatewayLogFaultTest = GatewayPairTest;

TEST_F(GatewayLogFaultTest, ALogDeletedWhileRunningIsCreatedAgainByTheNextEventAndMirroringGoesOn) {
  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(std::filesystem::remove(Gateway(Side::A).logPath()));

  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 81, items::kAsyncDestination));
  // An event that costs the pair nothing: a connection from an address that is not the peer's.
  EXPECT_TRUE(RefusedWithoutAnswer(Port(Side::A), "127.0.0.2"));
  EXPECT_TRUE(WaitForLogLines(Side::A, kForeignPeer));
  EXPECT_EQ(Gateway(Side::A).CountLogLines("Пуск программы"), 0u) << "the old log came back";
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 82, items::kAsyncDestination));
}

// Both hosts' files lie on a small disk of the test's own; host A's log is deleted and the disk
// filled, so that not even an empty page is left for the log created again.
class GatewayLogDiskFullTest : public GatewayPairTest {
 protected:
  void SetUp() override {
    GatewayPairTest::SetUp();
    disk_ = std::make_unique<SmallDisk>(Directory(), kDiskBytes);
    if (!disk_->Mounted()) GTEST_SKIP() << "no small disk of the test's own: " << disk_->Why();
    WriteConfiguration(Side::A, true);
    WriteConfiguration(Side::B, false);
  }
  // A refused connection from address: an event line on host A that costs the pair nothing. It
  // comes once the run of the refusal before has ended, so that it starts a run, and a line, of
  // its own.
  ::testing::AssertionResult RefuseStranger(const std::string& address) {
    if (lastRefusal_) std::this_thread::sleep_until(*lastRefusal_ + GrowthWatch::kQuietEndingARun + 1s);
    if (!RefusedWithoutAnswer(Port(Side::A), address))
      return ::testing::AssertionFailure() << "no refusal of a connection from " << address;
    std::this_thread::sleep_for(300ms);  // supervision notes it
    lastRefusal_ = std::chrono::steady_clock::now();
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<SmallDisk> disk_;
  std::optional<std::chrono::steady_clock::time_point> lastRefusal_;
};

TEST_F(GatewayLogDiskFullTest, MirroringGoesOnTheLossIsReportedOnceAndLoggingResumesWhenThereIsRoom) {
  ASSERT_TRUE(StartPairExchanging());
  ASSERT_TRUE(std::filesystem::remove(Gateway(Side::A).logPath()));
  ASSERT_TRUE(disk_->Fill());

  EXPECT_TRUE(RefuseStranger("127.0.0.2"));
  EXPECT_TRUE(Gateway(Side::A).WaitForOutput(kLostLines, kWait)) << Gateway(Side::A).OutputRead();
  EXPECT_TRUE(ExpectMirrored(Side::A, items::kAsyncSource, 91, items::kAsyncDestination));
  EXPECT_TRUE(ExpectMirrored(Side::B, items::kAsyncSource, 92, items::kAsyncDestination));
  EXPECT_TRUE(RefuseStranger("127.0.0.3"));

  disk_->Free();
  EXPECT_TRUE(RefuseStranger("127.0.0.4"));
  EXPECT_TRUE(WaitForLogLines(Side::A, "Отклонено соединение по TCP/IP с чужого адреса 127.0.0.4"));
  EXPECT_EQ(Gateway(Side::A).CountLogLines("127.0.0.2"), 0u);

  ASSERT_EQ(Gateway(Side::A).Stop(SIGTERM, kWait), 0);
  Gateway(Side::A).WaitForOutput("the whole output, until it ends", 1s);
  EXPECT_EQ(Occurrences(Gateway(Side::A).OutputRead(), kLostLines), 1u) << Gateway(Side::A).OutputRead();
}

}  // namespace
}  // namespace velkaro::test
