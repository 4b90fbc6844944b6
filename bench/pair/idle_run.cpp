// CPU share and resident memory of both gateways of a pair whose source items do not change.
#include <algorithm>
#include <thread>

#include "bench/pair/bare_conversation.h"
#include "bench/pair/pair_runs.h"
#include "tests/support/process_usage.h"
#include "bench/pair/sample_stats.h"

namespace velkaro::bench {

using test::ProcessUsage;
using test::ReadProcessUsage;

namespace {

using Clock = std::chrono::steady_clock;

// Groups of hundreds of thousands of items take a while to create on both hosts.
constexpr std::chrono::seconds kStartLimit{300};

// CPU share of one core over the measured window, and resident memory at the first sample, the
// last sample and the largest of all samples.
struct GatewayIdle {
  double cpuPercent = 0.0;
  uint64_t firstKiB = 0;
  uint64_t lastKiB = 0;
  uint64_t maxKiB = 0;
};

struct IdleRun {
  GatewayIdle gateway[2];  // A, B
};

bool MeasureOnePair(const RunOptions& run, const IdleOptions& options, IdleRun& result, std::ostream& err) {
  PairLayout layout;
  // Asynchronous and AsynchronousLoaded get the same count; Synchronous falls back to it when no
  // count of its own is given.
  layout.asynchronous = layout.loaded = options.channels;
  layout.synchronous = options.synchronous.value_or(options.channels);
  // Host A re-reads its configuration file for each channel list host B asks for: long lists
  // take longer than the default 2 s on a loaded machine.
  layout.readTimeoutMs = 30000;
  // The pair's destructor stops all four processes on every return path below, failures included.
  GatewayPair pair(run.programs, layout, run.keepFiles);
  if (const Status started = pair.Start(kStartLimit); !started.ok()) {
    err << "velkaro-pair-bench: " << started.message() << "\n";
    return false;
  }
  // Nothing is sampled while the pair settles, so start-up work stays out of the figures.
  std::this_thread::sleep_for(std::chrono::seconds(options.settleSeconds));
  const pid_t pids[2] = {pair.GatewayPid(Host::A), pair.GatewayPid(Host::B)};
  ProcessUsage first[2];
  for (int g = 0; g < 2; ++g) {
    const auto usage = ReadProcessUsage(pids[g]);
    if (!usage) {
      err << "velkaro-pair-bench: a gateway ended\n";
      return false;
    }
    first[g] = *usage;
    // The first sample seeds maxKiB, so the maximum covers the first sample as well as the
    // per-second ones.
    result.gateway[g].firstKiB = result.gateway[g].maxKiB = usage->residentKiB;
  }
  const auto start = Clock::now();
  ProcessUsage last[2] = {first[0], first[1]};
  for (int second = 1; second <= options.seconds; ++second) {
    // Sleeping until start plus n seconds keeps sampling delays from adding up; seconds 30 gives
    // 30 samples per gateway, at 1 s, 2 s, ... 30 s.
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    for (int g = 0; g < 2; ++g) {
      const auto usage = ReadProcessUsage(pids[g]);
      if (!usage) {
        err << "velkaro-pair-bench: a gateway ended\n";
        return false;
      }
      last[g] = *usage;
      result.gateway[g].maxKiB = std::max(result.gateway[g].maxKiB, usage->residentKiB);
    }
  }
  // The window is read from the clock, not taken as options.seconds, because the last sample can
  // come a little late.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (int g = 0; g < 2; ++g) {
    // For example, 0.6 CPU seconds used over a 30 s window gives 2.0 %.
    result.gateway[g].cpuPercent = 100.0 * (last[g].cpuSeconds - first[g].cpuSeconds) / elapsed;
    result.gateway[g].lastKiB = last[g].residentKiB;
  }
  return true;
}

}  // namespace

int RunIdle(const RunOptions& run, const IdleOptions& options, std::ostream& out, std::ostream& err) {
  out << "Idle pair, " << options.channels << " Asynchronous and AsynchronousLoaded channels, "
      << options.synchronous.value_or(options.channels)
      << " Synchronous, nothing changing: CPU share and VmRSS of both gateways over " << options.seconds << " s after "
      << options.settleSeconds << " s of settling\n";
  // This program's own path, run again with the bare-host command by MeasureBareConversation.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<double> totals;
  std::vector<double> bareTotals;
  std::vector<double> ratios;
  // Each run measures a gateway pair and then, once the pair is gone, the bare conversation, so
  // the two never share the machine.
  for (int i = 0; i < run.runs; ++i) {
    IdleRun result;
    if (!MeasureOnePair(run, options, result, err)) return 1;
    BareConversationUsage bare;
    if (const Status measured = MeasureBareConversation(self, options.settleSeconds, options.seconds, bare);
        !measured.ok()) {
      err << "velkaro-pair-bench: " << measured.message() << "\n";
      return 1;
    }
    const GatewayIdle& a = result.gateway[0];
    const GatewayIdle& b = result.gateway[1];
    out << "run " << i + 1 << ": CPU % of one core: A " << FixedText(a.cpuPercent, 2) << ", B "
        << FixedText(b.cpuPercent, 2) << ", together " << FixedText(a.cpuPercent + b.cpuPercent, 2)
        << "; VmRSS KiB first/last/max: A " << a.firstKiB << "/" << a.lastKiB << "/" << a.maxKiB << ", B " << b.firstKiB
        << "/" << b.lastKiB << "/" << b.maxKiB << std::endl;
    const double bareTotal = bare.cpuPercent[0] + bare.cpuPercent[1];
    out << "      the bare conversation after it: A " << FixedText(bare.cpuPercent[0], 2) << ", B "
        << FixedText(bare.cpuPercent[1], 2) << ", together " << FixedText(bareTotal, 2) << "; the gateways "
        << FixedText((a.cpuPercent + b.cpuPercent) / bareTotal, 2) << " x the bare hosts" << std::endl;
    totals.push_back(a.cpuPercent + b.cpuPercent);
    bareTotals.push_back(bareTotal);
    // For example, gateways together at 3.0 % and bare hosts together at 1.5 % give 2.00 x.
    ratios.push_back((a.cpuPercent + b.cpuPercent) / bareTotal);
  }
  // One value per run feeds each of these three summaries.
  out << "both gateways together: " << SpreadText(totals, "% of one core", 2) << "\n";
  out << "the bare conversation together: " << SpreadText(bareTotals, "% of one core", 2) << "\n";
  out << "gateways against the bare hosts: " << SpreadText(ratios, "x", 2) << "\n";
  return 0;
}

}  // namespace velkaro::bench
