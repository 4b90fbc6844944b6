// The value frame with 3 x 65,536 channels: building the answer to VALUES and applying a
// received frame, beside the bound of writing the same number of 16-byte records and XOR-ing
// their bytes. Each benchmark reports per_record, the time per record of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gateway/gateway_state.h"
#include "link/value_frame.h"
#include "log/event_log.h"
#include "gateway/build_frame.h"
#include "gateway/apply_frame.h"

namespace velkaro {
namespace {

constexpr uint32_t kChannelsPerKind = 65536;
constexpr uint32_t kChangedEvery = 10;  // 10 % of the Asynchronous channels change per frame
constexpr int64_t kRecordsAllSynchronous = 3 + kChannelsPerKind;
constexpr int64_t kRecordsTenPercentChanged = kRecordsAllSynchronous + (kChannelsPerKind + kChangedEvery - 1) / kChangedEvery;

void ReportPerRecord(benchmark::State& state, int64_t records) {
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// A running gateway with every channel holding a number, tracing nothing.
class Gateway {
 public:
  Gateway()
      : logPath_((std::filesystem::temp_directory_path() / "velkaro-value-frame-bench.log").string()),
        log_(logPath_, clock_) {
    InitialiseState(state_, clock_);
    std::vector<std::string> list;
    for (uint32_t i = 0; i < kChannelsPerKind; ++i) list.push_back("source" + std::to_string(i) + "=dest");
    LoadChannelSets(state_, [&](const std::string&, std::vector<std::string>& out) {
      out = list;
      return true;
    });
    SetStatusFlag(state_, StatusFlag::TcpConnected, true);
    state_.AwaitFirstValues = false;
    state_.SendLoaded = state_.SendAsyncSync = state_.WriteLoaded = state_.WriteAsyncSync = true;
    for (ChannelKind kind : kChannelKinds)
      for (uint32_t i = 0; i < kChannelsPerKind; ++i)
        state_.Channels(kind).SetLocalValue(i, Variant::R8(0.5 * i));
    ByteBuffer settle;
    BuildFrame(state_, log_, clock_, settle);  // every first value is now sent or recorded
  }
  ~Gateway() { std::filesystem::remove(logPath_); }

  void ChangeTenPercent(int generation) {
    MutexLock lock(state_.ExchangeLock);
    for (uint32_t i = 0; i < kChannelsPerKind; i += kChangedEvery)
      state_.Asynchronous.SetLocalValue(i, Variant::R8(generation + 0.25));
  }

  void Build(ByteBuffer& stream) { BuildFrame(state_, log_, clock_, stream); }
  // The same frame applied again and again would tell of a peer whose run starts later each time:
  // each application is the first frame of the peer.
  bool Apply(std::span<const uint8_t> stream) {
    {
      MutexLock lock(state_.ExchangeLock);
      state_.Lists = ListAgreement{};
    }
    return ApplyFrame(state_, log_, clock_, stream);
  }

 private:
  SystemClock clock_;
  std::string logPath_;
  EventLog log_;
  GatewayState state_;
};

void BM_BuildFrameAllSynchronous(benchmark::State& state) {
  Gateway gateway;
  ByteBuffer stream;
  for (auto _ : state) {
    gateway.Build(stream);
    benchmark::DoNotOptimize(stream.data());
  }
  if (static_cast<int64_t>(RecordCount(stream)) != kRecordsAllSynchronous) state.SkipWithError("unexpected frame");
  ReportPerRecord(state, kRecordsAllSynchronous);
}
BENCHMARK(BM_BuildFrameAllSynchronous)->Unit(benchmark::kMicrosecond);

void BM_BuildFrameTenPercentChanged(benchmark::State& state) {
  Gateway gateway;
  ByteBuffer stream;
  int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gateway.ChangeTenPercent(++generation);
    state.ResumeTiming();
    gateway.Build(stream);
    benchmark::DoNotOptimize(stream.data());
  }
  if (static_cast<int64_t>(RecordCount(stream)) != kRecordsTenPercentChanged) state.SkipWithError("unexpected frame");
  ReportPerRecord(state, kRecordsTenPercentChanged);
}
BENCHMARK(BM_BuildFrameTenPercentChanged)->Unit(benchmark::kMicrosecond);

void BM_ApplyFrame(benchmark::State& state) {
  const bool tenPercentChanged = state.range(0) != 0;
  Gateway sender;
  if (tenPercentChanged) sender.ChangeTenPercent(1);
  ByteBuffer frame;
  sender.Build(frame);
  const int64_t records = tenPercentChanged ? kRecordsTenPercentChanged : kRecordsAllSynchronous;
  if (static_cast<int64_t>(RecordCount(frame)) != records) state.SkipWithError("unexpected frame");
  Gateway receiver;
  for (auto _ : state) benchmark::DoNotOptimize(receiver.Apply(frame));
  ReportPerRecord(state, records);
}
BENCHMARK(BM_ApplyFrame)->ArgName("ten_percent_changed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The bound: write the records into a buffer that has grown already, then XOR all its bytes.
void BM_FillAndXorBound(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  ByteBuffer buffer(records * kValueRecordSize);
  for (auto _ : state) {
    uint8_t* out = buffer.data();
    for (std::size_t i = 0; i < records; ++i, out += kValueRecordSize) {
      const double value = 0.5 * static_cast<double>(i);
      const int32_t id = static_cast<int32_t>(i);
      std::memcpy(out, &value, 8);
      std::memcpy(out + 8, &id, 4);
      std::memset(out + 12, 0, 4);
    }
    uint8_t sum = 0;
    for (uint8_t byte : buffer) sum ^= byte;
    benchmark::DoNotOptimize(sum);
  }
  ReportPerRecord(state, static_cast<int64_t>(records));
}
BENCHMARK(BM_FillAndXorBound)
    ->ArgName("records")
    ->Arg(kRecordsAllSynchronous)
    ->Arg(kRecordsTenPercentChanged)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkaro
