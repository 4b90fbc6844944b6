// velkaro-pair-bench: measures a running gateway pair (two simulated OPC servers and two gateways
// on loopback): end-to-end latency, write throughput, and the idle pair's CPU share and memory.
// A measurement program, not a test: its figures depend on the machine and its load.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/pair/pair_runs.h"

namespace {

using namespace velkaro::bench;

constexpr const char* kUsage =
    "Usage: velkaro-pair-bench MEASUREMENT [options]\n"
    "\n"
    "  latency     end-to-end latency of Asynchronous changes from simulator A to simulator B\n"
    "                --changes N (1000)  --mean-gap MS (100)  --seed S (1)\n"
    "  throughput  writes per second into simulator B while every source item changes\n"
    "                --channels N (65536)  --packet-size P (10)  --seconds S (20)  --warm-up S (5)\n"
    "                --change-period MS (100: every source item changes once per OPC update)\n"
    "  idle        CPU share and VmRSS of both gateways of an idle pair\n"
    "                --channels N per kind (1000)  --seconds S (60)  --settle S (5)\n"
    "\n"
    "Common options: --runs R (3, a fresh pair each)  --keep (keep the run directories)\n"
    "                --gateway PATH  --opcsim PATH (default: the programs of this build)\n";

// The value of option `name` at args[i + 1] as a positive number; advances i.
std::optional<long> Number(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(args[++i].c_str(), &end, 10);
  if (end == args[i].c_str() || *end != '\0' || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  RunOptions run{PairPrograms{VELKARO_GATEWAY_PROGRAM, VELKARO_OPCSIM_PROGRAM}};
  LatencyOptions latency;
  ThroughputOptions throughput;
  IdleOptions idle;
  const std::string& measurement = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    std::optional<long> value;
    if (name == "--keep") {
      run.keepFiles = true;
      continue;
    }
    if ((name == "--gateway" || name == "--opcsim") && i + 1 < args.size()) {
      (name == "--gateway" ? run.programs.gateway : run.programs.opcsim) = args[++i];
      continue;
    }
    if (!(value = Number(args, i))) {
      std::cerr << "velkaro-pair-bench: bad or missing value for " << name << "\n\n" << kUsage;
      return 2;
    }
    const auto n = static_cast<int>(*value);
    if (name == "--runs") run.runs = n;
    else if (name == "--changes") latency.changes = n;
    else if (name == "--mean-gap") latency.meanGapMs = n;
    else if (name == "--seed") latency.seed = static_cast<uint32_t>(n);
    else if (name == "--channels") throughput.channels = idle.channels = static_cast<uint32_t>(n);
    else if (name == "--packet-size") throughput.packetSize = n;
    else if (name == "--seconds") throughput.seconds = idle.seconds = n;
    else if (name == "--warm-up") throughput.warmUpSeconds = n;
    else if (name == "--change-period") throughput.changePeriodMs = n;
    else if (name == "--settle") idle.settleSeconds = n;
    else {
      std::cerr << "velkaro-pair-bench: unknown option " << name << "\n\n" << kUsage;
      return 2;
    }
  }
  if (measurement == "latency") return RunLatency(run, latency, std::cout, std::cerr);
  if (measurement == "throughput") return RunThroughput(run, throughput, std::cout, std::cerr);
  if (measurement == "idle") return RunIdle(run, idle, std::cout, std::cerr);
  std::cerr << "velkaro-pair-bench: unknown measurement " << measurement << "\n\n" << kUsage;
  return 2;
}
