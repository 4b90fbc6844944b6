// velkaro-pair-bench: measures a running gateway pair (two simulated OPC servers and two gateways
// on loopback): end-to-end latency, write throughput, the idle pair's CPU share and memory, and
// a long soak.
// A measurement program, not a test: its figures depend on the machine and its load.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/pair/bare_conversation.h"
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
    "  idle        CPU share and VmRSS of both gateways of an idle pair, and the CPU share of the\n"
    "              same conversation between two bare processes after it, its yardstick\n"
    "                --channels N per kind (1000)  --seconds S (60)  --settle S (5)\n"
    "                --synchronous N (Synchronous channels instead of --channels)\n"
    "  soak        a long run with every source item of every kind changing on both hosts: CPU,\n"
    "              VmRSS, descriptors and threads of the four processes, and every change arriving\n"
    "              or superseded by a later one\n"
    "                --channels N per kind (10000)  --change-period MS (1000)  --packet-size P (10)\n"
    "                --minutes M (120)  --sample-seconds S (60)  --samples FILE (tab-separated)\n"
    "\n"
    "Common options: --runs R (3, a fresh pair each)  --keep (keep the run directories)\n"
    "                --gateway PATH  --opcsim PATH (default: the programs of this build)\n";

// The value at args[i + 1] as a positive int; advances i.
std::optional<int> Number(const std::vector<std::string>& args, size_t& i) {
  // Reads the next argument in base 10 and accepts it only when the whole text is a number from 1
  // to INT_MAX. For example, "12" gives 12, while "12x" (end stops at x), "" (end stays at the
  // start), "0", "-5" and "3000000000" give none. A missing argument leaves i where it was;
  // otherwise i moves onto the value even when it is rejected, and the caller then stops.
  if (i + 1 >= args.size()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(args[++i].c_str(), &end, 10);
  if (end == args[i].c_str() || *end != '\0' || value <= 0 || value > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the usage goes out with exit status 2, as for any other bad command line; an
  // explicit --help or -h exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  // The idle measurement runs this program as the bare hosts of its yardstick.
  if (args[0] == "bare-host" && args.size() == 3)
    return RunBareHost(static_cast<uint16_t>(std::stoi(args[1])), static_cast<uint16_t>(std::stoi(args[2])));
  // The built-in program paths are the starting values that --gateway and --opcsim replace below.
  RunOptions run{PairPrograms{VELKARO_GATEWAY_PROGRAM, VELKARO_OPCSIM_PROGRAM}};
  LatencyOptions latency;
  ThroughputOptions throughput;
  IdleOptions idle;
  SoakOptions soak;
  // Number only lets through values from 1 up, so this cast to uint32_t keeps the value unchanged.
  const auto count = [](int n) { return static_cast<uint32_t>(n); };
  // Each numeric option maps to a setter, and an option shared by several measurements sets all
  // their fields at once, since only the named measurement reads them. For example, --seconds 30
  // sets both the throughput and the idle run to 30 s and is ignored by latency and soak.
  const std::map<std::string, std::function<void(int)>> numericOptions{
      {"--runs", [&](int n) { run.runs = n; }},
      {"--changes", [&](int n) { latency.changes = n; }},
      {"--mean-gap", [&](int n) { latency.meanGapMs = n; }},
      {"--seed", [&](int n) { latency.seed = count(n); }},
      {"--channels", [&](int n) { throughput.channels = idle.channels = soak.channels = count(n); }},
      {"--packet-size", [&](int n) { throughput.packetSize = soak.packetSize = n; }},
      {"--seconds", [&](int n) { throughput.seconds = idle.seconds = n; }},
      {"--warm-up", [&](int n) { throughput.warmUpSeconds = n; }},
      {"--change-period", [&](int n) { throughput.changePeriodMs = soak.changePeriodMs = n; }},
      {"--minutes", [&](int n) { soak.minutes = n; }},
      {"--sample-seconds", [&](int n) { soak.sampleSeconds = n; }},
      {"--settle", [&](int n) { idle.settleSeconds = n; }},
      {"--synchronous", [&](int n) { idle.synchronous = count(n); }},
  };
  // The measurement name is checked only after every option is parsed, so a bad option is reported
  // before an unknown measurement.
  const std::string& measurement = args[0];
  // Options come in any order; a repeated one overwrites the earlier value, since each setter
  // assigns.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--keep") {
      run.keepFiles = true;
      continue;
    }
    // The text-valued options take their value only when one follows; given last with nothing
    // after them, they fall through to the map lookup below and are reported as unknown options.
    if (name == "--samples" && i + 1 < args.size()) {
      soak.samplesPath = args[++i];
      continue;
    }
    if ((name == "--gateway" || name == "--opcsim") && i + 1 < args.size()) {
      (name == "--gateway" ? run.programs.gateway : run.programs.opcsim) = args[++i];
      continue;
    }
    const auto option = numericOptions.find(name);
    if (option == numericOptions.end()) {
      std::cerr << "velkaro-pair-bench: unknown option " << name << "\n\n" << kUsage;
      return 2;
    }
    // Number advances i onto the value, so the loop's own increment lands on the next option name.
    const std::optional<int> value = Number(args, i);
    if (!value) {
      std::cerr << "velkaro-pair-bench: bad or missing value for " << name << "\n\n" << kUsage;
      return 2;
    }
    option->second(*value);
  }
  // Each measurement reads only its own options struct plus the shared run options, and its return
  // value becomes the exit status.
  if (measurement == "latency") return RunLatency(run, latency, std::cout, std::cerr);
  if (measurement == "throughput") return RunThroughput(run, throughput, std::cout, std::cerr);
  if (measurement == "idle") return RunIdle(run, idle, std::cout, std::cerr);
  if (measurement == "soak") return RunSoak(run, soak, std::cout, std::cerr);
  std::cerr << "velkaro-pair-bench: unknown measurement " << measurement << "\n\n" << kUsage;
  return 2;
}
