// Throughput: how many value changes per second one pair writes into simulator B while every
// Asynchronous source item on simulator A changes once per OPC update period.
#include <thread>

#include "bench/pair/change_counter.h"
#include "bench/pair/pair_runs.h"
#include "tests/support/process_usage.h"
#include "bench/pair/sample_stats.h"
#include "bench/pair/sim_bench_client.h"
#include "bench/pair/source_changer.h"

namespace velkaro::bench {

using test::ProcessUsage;
using test::ReadProcessUsage;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Groups of hundreds of thousands of items take a while to create on both hosts.
constexpr std::chrono::seconds kStartLimit{300};
constexpr milliseconds kCountingPeriod{50};
// Adding hundreds of thousands of items in one call can take the simulator more than the usual
// reply wait on a loaded machine.
constexpr std::chrono::seconds kWriterReplyWait{60};

struct ThroughputRun {
  double changesPerSecond = 0.0;
  std::vector<double> perSecond;
  double cpuPercent[4] = {};  // gateway A, gateway B, simulator A, simulator B
};

bool MeasureOnePair(const RunOptions& run, const ThroughputOptions& options, ThroughputRun& result, std::ostream& err) {
  PairLayout layout;
  layout.asynchronous = options.channels;
  layout.loaded = 1;
  layout.synchronous = 1;
  layout.packetSize = options.packetSize;
  // Host A re-reads its configuration file for each channel list host B asks for; a list of
  // 200,000 entries can take more than the default 2 s to come while A is busy creating its
  // groups, and B would then run with a shortened list.
  layout.readTimeoutMs = 30000;
  GatewayPair pair(run.programs, layout, run.keepFiles);
  if (const Status started = pair.Start(kStartLimit); !started.ok()) {
    err << "velkaro-pair-bench: " << started.message() << "\n";
    return false;
  }
  auto writer = SimBenchClient::Connect(pair.SimSocket(Host::A), opc::sim::ClientRole::OpcClient, kWriterReplyWait);
  std::vector<std::string> sources;
  for (uint32_t i = 0; i < options.channels; ++i) sources.push_back(SourceItem(ChannelKind::Asynchronous, i));
  if (!writer || !writer->AddGroupWithItems("SourceChanger", sources)) {
    err << "velkaro-pair-bench: cannot add the source items to simulator A\n";
    return false;
  }
  std::vector<std::string> destinations;
  for (uint32_t i = 0; i < options.channels; ++i) destinations.push_back(DestinationItem(ChannelKind::Asynchronous, i));
  // Gateway B writes an item at most once per tick, and ticks are 100 ms apart at least.
  ChangeCounter changes(pair.SimSocket(Host::B), destinations, kCountingPeriod);
  if (!changes.Counting()) {
    err << "velkaro-pair-bench: cannot subscribe to the destination items on simulator B\n";
    return false;
  }
  SourceChanger changer(std::move(*writer), sources.size(), milliseconds(options.changePeriodMs));
  std::this_thread::sleep_for(std::chrono::seconds(options.warmUpSeconds));

  const pid_t pids[4] = {pair.GatewayPid(Host::A), pair.GatewayPid(Host::B), pair.SimPid(Host::A),
                         pair.SimPid(Host::B)};
  ProcessUsage before[4];
  for (int p = 0; p < 4; ++p) before[p] = ReadProcessUsage(pids[p]).value_or(ProcessUsage{});
  const auto start = Clock::now();
  uint64_t counted = changes.Count();
  const uint64_t first = counted;
  for (int second = 1; second <= options.seconds; ++second) {
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    const uint64_t now = changes.Count();
    result.perSecond.push_back(static_cast<double>(now - counted));
    counted = now;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  result.changesPerSecond = static_cast<double>(counted - first) / elapsed;
  for (int p = 0; p < 4; ++p) {
    const ProcessUsage after = ReadProcessUsage(pids[p]).value_or(ProcessUsage{});
    result.cpuPercent[p] = 100.0 * (after.cpuSeconds - before[p].cpuSeconds) / elapsed;
  }
  if (changes.Broken() || changer.Failed()) {
    err << "velkaro-pair-bench: lost a simulator during the measurement\n";
    return false;
  }
  return true;
}

}  // namespace

int RunThroughput(const RunOptions& run, const ThroughputOptions& options, std::ostream& out, std::ostream& err) {
  out << "Value changes written per second into simulator B: " << options.channels
      << " Asynchronous channels, each changed once per " << options.changePeriodMs
      << " ms on simulator A, OPCPacketSize " << options.packetSize << ", " << options.seconds << " s per run after "
      << options.warmUpSeconds << " s of warm-up\n";
  std::vector<double> rates;
  for (int i = 0; i < run.runs; ++i) {
    ThroughputRun result;
    if (!MeasureOnePair(run, options, result, err)) return 1;
    const Summary s = Summarize(result.perSecond);
    out << "run " << i + 1 << ": " << FixedText(result.changesPerSecond, 0) << " changes/s (per second: min "
        << FixedText(s.min, 0) << ", median " << FixedText(s.median, 0) << ", max " << FixedText(s.max, 0)
        << "); CPU % of one core: gateway A " << FixedText(result.cpuPercent[0], 0) << ", gateway B "
        << FixedText(result.cpuPercent[1], 0) << ", simulator A " << FixedText(result.cpuPercent[2], 0)
        << ", simulator B " << FixedText(result.cpuPercent[3], 0) << std::endl;
    rates.push_back(result.changesPerSecond);
  }
  out << "changes/s: " << SpreadText(rates, "/s", 0) << "\n";
  return 0;
}

}  // namespace velkaro::bench
