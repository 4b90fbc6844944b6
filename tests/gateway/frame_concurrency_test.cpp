#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/value_frame.h"
#include "tests/gateway/frame_test_fixture.h"
#include "gateway/build_frame.h"
#include "gateway/apply_frame.h"

namespace velkaro::test {
namespace {

constexpr uint32_t kLargestList = 200;

std::vector<std::string> ChannelList(uint32_t count) {
  std::vector<std::string> list;
  for (uint32_t i = 0; i < count; ++i) list.push_back("item" + std::to_string(i) + "=dest" + std::to_string(i));
  return list;
}

// A frame as the peer must see it: header, data in kind order with ids of existing channels,
// and a checksum record that matches.
bool WellFormed(std::span<const uint8_t> stream) {
  const std::size_t n = RecordCount(stream);
  if (n < 3 || stream.size() != n * kValueRecordSize) return false;
  const ValueRecord last = RecordAt(stream, n - 1);
  if (last.id != ChecksumRecordId || last.value != FrameChecksum(stream.first((n - 2) * kValueRecordSize)))
    return false;
  int previousGroup = 0;  // AsynchronousLoaded, Asynchronous, Synchronous
  for (std::size_t position = 2; position + 1 < n; ++position) {
    const auto channel = ChannelOfRecordId(RecordAt(stream, position).id);
    if (!channel || channel->position >= kLargestList) return false;
    const int group = channel->kind == ChannelKind::AsynchronousLoaded ? 0
                      : channel->kind == ChannelKind::Asynchronous     ? 1
                                                                        : 2;
    if (group < previousGroup) return false;
    previousGroup = group;
  }
  return true;
}

// Connection threads build frames while the main thread does what it does in an exchange cycle:
// it reloads and resizes the channel lists, stores new local values, arms the alignment, applies
// a frame from the peer and marks loaded channels for re-sending.
TEST(FrameConcurrencyTest, BuildersRunWhileTheMainThreadAppliesAndResizes) {
  ManualClock clock;
  TemporaryLogFile logFile;
  EventLog log(logFile.Path(), clock);
  log.SetSizeLimit(int64_t{1} << 30);
  GatewayState state;
  InitialiseState(state, clock);
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  clock.Advance(std::chrono::seconds(60));
  const auto peerFrame = SealedFrame(1.0, 10.0, {{1.0, 2000000}, {2.0, 0}, {3.0, 1000000}, {4.0, 1000199}});

  std::atomic<bool> done{false};
  std::atomic<int> framesBuilt{0};
  std::atomic<int> badFrames{0};
  std::vector<std::thread> builders;
  for (int t = 0; t < 4; ++t) {
    builders.emplace_back([&] {
      ByteBuffer stream;
      while (!done.load()) {
        BuildFrame(state, log, clock, stream);
        if (!WellFormed(stream)) ++badFrames;
        ++framesBuilt;
      }
    });
  }

  // At least kRounds, and on until the builders have had their turn (a busy machine may start
  // them late), but never without end.
  constexpr int kRounds = 150;
  constexpr int kRoundLimit = 200000;
  constexpr int kMinimumFrames = 100;
  for (int round = 0; round < kRounds || (framesBuilt.load() < kMinimumFrames && round < kRoundLimit); ++round) {
    const auto list = ChannelList(1 + (round * 37) % kLargestList);
    EXPECT_TRUE(LoadChannelSets(state, [&](const std::string&, std::vector<std::string>& out) {
      out = list;
      return true;
    }));
    {
      MutexLock lock(state.ExchangeLock);
      for (ChannelKind kind : kChannelKinds) {
        ChannelSet& set = state.Channels(kind);
        for (uint32_t i = 0; i < set.LocalTable.size(); ++i) set.SetLocalValue(i, Variant::I4(round));
      }
      state.AwaitFirstValues = state.FirstValuesRead = true;
    }
    EXPECT_TRUE(ApplyFrame(state, log, clock, peerFrame));
    {
      MutexLock lock(state.ExchangeLock);
      ChannelSet& loaded = state.AsynchronousLoaded;
      for (uint32_t i = 0; i < loaded.SentTable.size(); ++i) loaded.SetSentValue(i, Variant::R8(-kUnsentMarkerValue));
    }
  }
  done = true;
  for (std::thread& builder : builders) builder.join();

  EXPECT_GE(framesBuilt.load(), kMinimumFrames);
  EXPECT_EQ(badFrames.load(), 0);
}

}  // namespace
}  // namespace velkaro::test
