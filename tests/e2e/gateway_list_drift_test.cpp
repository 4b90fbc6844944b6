// Channel lists that cannot drift, with real processes. Host A holds the lists; its file is edited
// by swapping the two lines of every section. Every channel's source item holds values of a band
// of its own (1000 wide), changed on both hosts all through the test, and each simulator's watch
// reports every write into a destination item: a write outside its channel's band went through
// lists that differ from the peer's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kOpcConnected[] = "Установлено соединение с OPC";
constexpr char kListChanged[] = "Изменён список каналов в секции ";

struct Channel {
  const char* section;
  const char* source;
  const char* destination;
  double band;
};

constexpr Channel kChannels[] = {
    {"Asynchronous", "Src.A1", "Dst.A1", 1000},       {"Asynchronous", "Src.A2", "Dst.A2", 2000},
    {"AsynchronousLoaded", "Src.L1", "Dst.L1", 3000}, {"AsynchronousLoaded", "Src.L2", "Dst.L2", 4000},
    {"Synchronous", "Src.S1", "Dst.S1", 5000},        {"Synchronous", "Src.S2", "Dst.S2", 6000},
};

// The sections of kChannels; swapped: the two lines of every section the other way round.
std::string Sections(bool swapped) {
  std::string text;
  for (size_t i = 0; i < std::size(kChannels); i += 2) {
    const Channel& first = kChannels[swapped ? i + 1 : i];
    const Channel& second = kChannels[swapped ? i : i + 1];
    text += std::string("[") + first.section + "]\n" + first.source + "=" + first.destination + "\n" + second.source +
            "=" + second.destination + "\n\n";
  }
  return text;
}

double BandOf(const std::string& destination) {
  for (const Channel& channel : kChannels)
    if (destination == channel.destination) return channel.band;
  return -1;
}

class GatewayListDriftTest : public GatewayPairTest {
 protected:
  void SetUp() override {
    UseChannelSections(Sections(false));
    GatewayPairTest::SetUp();
  }
  void TearDown() override { StopChanging(); }

  ::testing::AssertionResult StartPairMirroring() {
    if (!StartGateway(Side::A).started()) return ::testing::AssertionFailure() << "gateway A did not start";
    if (auto connected = WaitForLogLines(Side::A, kOpcConnected); !connected) return connected;
    if (!StartGateway(Side::B).started()) return ::testing::AssertionFailure() << "gateway B did not start";
    return EveryChannelMirrors(900);
  }

  // Each channel, both ways, with a value `offset` into its band. The Synchronous channels go
  // first: once they cross both ways, both gateways send every change of every kind.
  ::testing::AssertionResult EveryChannelMirrors(double offset) {
    for (size_t i = std::size(kChannels); i-- > 0;) {
      const Channel& channel = kChannels[i];
      for (Side side : {Side::A, Side::B}) {
        if (auto mirrored = ExpectMirrored(side, channel.source, channel.band + offset + (side == Side::B ? 25 : 0),
                                           channel.destination);
            !mirrored)
          return mirrored;
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The simulators' watches, each registered (it reports a change of a probe item).
  ::testing::AssertionResult StartWatching() {
    for (Side side : {Side::A, Side::B}) {
      std::unique_ptr<ChildProcess>& watch = watches_[side == Side::A ? 0 : 1];
      watch = Simulator(side).StartControl("watch");
      int probe = 0;
      if (!WaitUntil([&] { return SetItem(side, "Watch.Probe", ++probe) && watch->WaitForOutput("Watch.Probe", 200ms); },
                     kWait))
        return ::testing::AssertionFailure() << "the watch of simulator " << Name(side) << " does not report";
    }
    return ::testing::AssertionSuccess();
  }

  // A thread that sets every source item on both hosts to a new value of its band every 20 ms.
  void StartChanging() {
    changing_ = true;
    changer_ = std::thread([this] {
      for (int step = 0; changing_; ++step) {
        for (const Channel& channel : kChannels)
          for (Side side : {Side::A, Side::B}) SetItem(side, channel.source, channel.band + step % 800);
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  void StopChanging() {
    changing_ = false;
    if (changer_.joinable()) changer_.join();
  }

  // Waits for the line on one host while values keep changing, reading the watches meanwhile so
  // that their output never stalls.
  ::testing::AssertionResult WaitWatchingForLogLines(Side side, const std::string& text, size_t count = 1) {
    const bool seen = WaitUntil(
        [&] {
          for (auto& watch : watches_) watch->WaitForOutput("\x01", 1ms);
          return Gateway(side).CountLogLines(text) >= count;
        },
        kWait);
    if (seen) return ::testing::AssertionSuccess();
    return WaitForLogLines(side, text, count);
  }

  // Every write the watches saw into a destination item outside its channel's band, up to the
  // end marker set now on both simulators; the test fails unless each saw writes.
  std::vector<std::string> WrongWrites() {
    std::vector<std::string> wrong;
    size_t writes[2] = {0, 0};
    for (Side side : {Side::A, Side::B}) {
      ChildProcess& watch = *watches_[side == Side::A ? 0 : 1];
      EXPECT_TRUE(SetItem(side, "Watch.End", 1));
      EXPECT_TRUE(watch.WaitForOutput("set Watch.End", kWait)) << "the watch of " << Name(side) << " stalled";
      std::istringstream lines(watch.OutputRead());
      for (std::string line; std::getline(lines, line);) {
        // "write ITEM = VALUE (TYPE, quality 0xQQ)[, unchanged]"
        if (!line.starts_with("write Dst.")) continue;
        const size_t equals = line.find(" = ");
        const size_t open = line.find(" (", equals);
        const std::string item = line.substr(6, equals - 6);
        double value = -1;
        std::from_chars(line.data() + equals + 3, line.data() + open, value);
        const double band = BandOf(item);
        if (value < band || value >= band + 1000) wrong.push_back(Name(side) + ": " + line);
        ++writes[side == Side::A ? 0 : 1];
      }
    }
    EXPECT_GT(writes[0], 100u) << "writes seen on host A";
    EXPECT_GT(writes[1], 100u) << "writes seen on host B";
    return wrong;
  }

  void ExpectEveryListChangeLogged(Side side, size_t times) {
    const std::string log = Gateway(side).LogText();
    for (const char* section : {"Asynchronous", "AsynchronousLoaded", "Synchronous"}) {
      size_t lines = 0;
      std::istringstream in(log);
      for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        lines += line.ends_with(kListChanged + std::string(section));
      }
      EXPECT_EQ(lines, times) << section << " on host " << Name(side) << ":\n" << log;
    }
  }

 private:
  std::unique_ptr<ChildProcess> watches_[2];
  std::atomic<bool> changing_{false};
  std::thread changer_;
};

TEST_F(GatewayListDriftTest, AnEditedHostRestartedAloneNeverHasAValueWrittenIntoAnotherItem) {
  ASSERT_TRUE(StartPairMirroring());
  ASSERT_TRUE(StartWatching());
  StartChanging();

  UseChannelSections(Sections(true));
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartGateway(Side::A).started());  // the running A is killed first

  EXPECT_TRUE(WaitWatchingForLogLines(Side::B, kListChanged + std::string("Synchronous")));
  std::this_thread::sleep_for(2s);  // values keep changing on both sides through the new lists
  StopChanging();
  EXPECT_TRUE(EveryChannelMirrors(950));

  EXPECT_THAT(WrongWrites(), ::testing::IsEmpty());
  ExpectEveryListChangeLogged(Side::B, 1);
}

// B restarts while A's file was edited under the running A: B fetches the lists A numbers by, A
// takes its edit when it compares its file and restarts its run, and B follows.
TEST_F(GatewayListDriftTest, AHostRestartedAfterAnEditItsPeerHasNotTakenNeverHasAValueWrittenIntoAnotherItem) {
  ASSERT_TRUE(StartPairMirroring());
  ASSERT_TRUE(StartWatching());
  StartChanging();

  UseChannelSections(Sections(true));
  WriteConfiguration(Side::A, true);
  ASSERT_TRUE(StartGateway(Side::B).started());

  EXPECT_TRUE(WaitWatchingForLogLines(Side::B, kListChanged + std::string("Synchronous")));
  std::this_thread::sleep_for(2s);
  StopChanging();
  EXPECT_TRUE(EveryChannelMirrors(950));

  EXPECT_THAT(WrongWrites(), ::testing::IsEmpty());
  ExpectEveryListChangeLogged(Side::A, 1);
  ExpectEveryListChangeLogged(Side::B, 1);
}

}  // namespace
}  // namespace velkaro::test
