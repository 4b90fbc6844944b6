// End-to-end latency: from a change of a source item on simulator A to the write of the same
// channel's destination item on simulator B, both moments taken by this program.
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "bench/pair/pair_runs.h"
#include "bench/pair/sample_stats.h"
#include "bench/pair/sim_bench_client.h"
#include "bench/pair/write_watch.h"

namespace velkaro::bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::chrono::seconds kStartLimit{60};
// Changes still on their way when the last one is made get this long to arrive.
constexpr milliseconds kStragglerWait{3000};

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::string Fixed(double value) { return FixedText(value, 1); }

struct LatencyRun {
  std::vector<double> latenciesMs;
  int lost = 0;
};

// Changes value k (1, 2, ...) of channel k mod Count at random moments: uniform gaps of mean
// meanGapMs, so that changes fall at every phase of both gateways' cycles. A channel changes
// again only after Count − 1 other changes, far more than one OPC update period later, so no
// change is hidden by the next one.
bool MeasureOnePair(const RunOptions& run, const LatencyOptions& options, uint32_t seed, LatencyRun& result,
                    std::ostream& err) {
  GatewayPair pair(run.programs, PairLayout{}, run.keepFiles);
  if (const Status started = pair.Start(kStartLimit); !started.ok()) {
    err << "velkaro-pair-bench: " << started.message() << "\n";
    return false;
  }
  std::mutex mutex;
  std::map<int64_t, Clock::time_point> arrivals;  // guarded by mutex: first write of each value
  WriteWatch watch(pair.SimSocket(Host::B), DestinationPrefix(ChannelKind::Asynchronous),
                   [&](const opc::sim::WatchEvent& event, Clock::time_point seen) {
                     const auto value = event.item.value.toDouble();
                     if (!value || *value <= 0) return;
                     std::lock_guard lock(mutex);
                     arrivals.emplace(std::llround(*value), seen);
                   });
  auto setter = SimBenchClient::Connect(pair.SimSocket(Host::A), opc::sim::ClientRole::Control);
  if (!watch.Watching() || !setter) {
    err << "velkaro-pair-bench: cannot control the simulators\n";
    return false;
  }

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> gapMs(0, 2 * options.meanGapMs);
  const uint32_t channels = pair.Layout().asynchronous;
  std::map<int64_t, Clock::time_point> changes;
  for (int64_t k = 1; k <= options.changes; ++k) {
    std::this_thread::sleep_for(milliseconds(gapMs(random)));
    const auto channel = static_cast<uint32_t>(k % channels);
    changes.emplace(k, Clock::now());
    if (!setter->Set(SourceItem(ChannelKind::Asynchronous, channel), Variant::R8(static_cast<double>(k)))) {
      err << "velkaro-pair-bench: simulator A stopped answering\n";
      return false;
    }
  }
  std::this_thread::sleep_for(kStragglerWait);
  if (watch.Broken()) {
    err << "velkaro-pair-bench: the watch of simulator B broke\n";
    return false;
  }
  std::lock_guard lock(mutex);
  for (const auto& [value, changed] : changes) {
    const auto arrival = arrivals.find(value);
    if (arrival == arrivals.end()) {
      ++result.lost;
      continue;
    }
    result.latenciesMs.push_back(Milliseconds(arrival->second - changed));
  }
  return true;
}

}  // namespace

int RunLatency(const RunOptions& run, const LatencyOptions& options, std::ostream& out, std::ostream& err) {
  out << "End-to-end latency, source change on simulator A to write on simulator B: " << options.changes
      << " changes per run, mean gap " << options.meanGapMs << " ms, TimeInterval 100, OPCPacketSize 10\n";
  std::vector<double> medians;
  std::vector<double> p99s;
  std::vector<double> pooled;
  for (int i = 0; i < run.runs; ++i) {
    LatencyRun result;
    if (!MeasureOnePair(run, options, options.seed + static_cast<uint32_t>(i), result, err)) return 1;
    const Summary s = Summarize(result.latenciesMs);
    out << "run " << i + 1 << ": " << s.count << " arrived, " << result.lost << " lost; median " << Fixed(s.median)
        << " ms, p99 " << Fixed(s.p99) << " ms, mean " << Fixed(s.mean) << " ms, min " << Fixed(s.min) << " ms, max "
        << Fixed(s.max) << " ms" << std::endl;
    medians.push_back(s.median);
    p99s.push_back(s.p99);
    pooled.insert(pooled.end(), result.latenciesMs.begin(), result.latenciesMs.end());
  }
  const Summary all = Summarize(pooled);
  out << "median: " << SpreadText(medians, "ms", 1) << "\n";
  out << "p99:    " << SpreadText(p99s, "ms", 1) << "\n";
  out << "pooled: " << all.count << " changes, median " << Fixed(all.median) << " ms, p99 " << Fixed(all.p99)
      << " ms\n";
  return 0;
}

}  // namespace velkaro::bench
