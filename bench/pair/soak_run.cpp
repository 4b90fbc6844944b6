// Soak: a pair with many channels of every kind changing continuously in both directions for a
// long time, sampled once per sample period: CPU share, resident memory, open descriptors and
// threads of the four processes, and whether every change arrived or was superseded by a later
// one.
//
// Each direction has a SourceChanger on the sending host's simulator that writes change number g
// into every source item of all three kinds at once, and a reader on the receiving host's
// simulator that reads every destination item. A later change of an item always carries a larger
// number, so a destination that holds g has taken change g or a later one has superseded all
// before it. A sample counts the destinations that are more than the allowed lag behind the last
// change written, and those that hold a number no change wrote. At the end the changers stop and
// every destination must come to hold the last change within the settle time.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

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
using std::chrono::seconds;

constexpr seconds kStartLimit{300};
constexpr seconds kSettleLimit{60};
constexpr milliseconds kReadWait{30000};
// A destination more than this behind the last change written counts as behind: a change
// normally arrives within two ticks and a few packets of writes.
constexpr milliseconds kAllowedLag{10000};

constexpr const char* kProcessNames[4] = {"gatewayA", "gatewayB", "simA", "simB"};

// What one reading of the destinations of one direction found.
struct DirectionCheck {
  uint64_t lastWritten = 0;  // the last change written on the sending side before the reading
  uint64_t behind = 0;       // destinations more than the allowed lag behind it
  uint64_t maxLag = 0;       // in changes
  uint64_t foreign = 0;      // destinations holding a number no change wrote
  bool read = false;
};

// One direction: the changer of the sending host's source items and the reader of the receiving
// host's destination items.
class Direction {
 public:
  static std::unique_ptr<Direction> Start(const GatewayPair& pair, Host from, const SoakOptions& options,
                                          std::ostream& err) {
    const Host to = from == Host::A ? Host::B : Host::A;
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (ChannelKind kind : kChannelKinds) {
      for (uint32_t i = 0; i < options.channels; ++i) {
        sources.push_back(SourceItem(kind, i));
        destinations.push_back(DestinationItem(kind, i));
      }
    }
    auto writer = SimBenchClient::Connect(pair.SimSocket(from), opc::sim::ClientRole::OpcClient, kReadWait);
    auto reader = SimBenchClient::Connect(pair.SimSocket(to), opc::sim::ClientRole::OpcClient, kReadWait);
    if (!writer || !writer->AddGroupWithItems("SoakSources", sources) || !reader ||
        !reader->AddGroupWithItems("SoakDestinations", destinations)) {
      err << "velkaro-pair-bench: cannot add the soak's items to the simulators\n";
      return nullptr;
    }
    return std::unique_ptr<Direction>(new Direction(std::move(*writer), std::move(*reader), sources.size(),
                                                    milliseconds(options.changePeriodMs)));
  }

  DirectionCheck Check() {
    DirectionCheck check;
    check.lastWritten = changer_ ? changer_->LastWritten() : finalChange_;
    std::vector<Variant> values;
    if (!reader_.ReadAll(values)) return check;
    check.read = true;
    const uint64_t newest = changer_ ? changer_->LastWritten() : finalChange_;
    for (const Variant& value : values) {
      const std::optional<double> number = value.toDouble();
      if (number && (*number < 1 || *number != std::floor(*number) || *number > static_cast<double>(newest))) {
        ++check.foreign;
        continue;
      }
      const uint64_t change = number ? static_cast<uint64_t>(*number) : 0;
      const uint64_t lag = change < check.lastWritten ? check.lastWritten - change : 0;
      check.maxLag = std::max(check.maxLag, lag);
      if (lag > allowedLag_) ++check.behind;
    }
    return check;
  }

  bool ChangerFailed() const { return changer_ && changer_->Failed(); }

  // Ends the changes; Check then measures against the last change written.
  void StopChanging() {
    finalChange_ = changer_->LastWritten();
    changer_.reset();
    allowedLag_ = 0;
  }

 private:
  Direction(SimBenchClient writer, SimBenchClient reader, size_t items, milliseconds period)
      : reader_(std::move(reader)),
        allowedLag_(static_cast<uint64_t>(kAllowedLag / period)),
        changer_(std::make_unique<SourceChanger>(std::move(writer), items, period)) {}

  SimBenchClient reader_;
  uint64_t allowedLag_;
  uint64_t finalChange_ = 0;
  std::unique_ptr<SourceChanger> changer_;
};

std::string CheckText(const DirectionCheck& check) {
  if (!check.read) return "not read";
  return "change " + std::to_string(check.lastWritten) + ", behind " + std::to_string(check.behind) + ", max lag " +
         std::to_string(check.maxLag) + ", foreign " + std::to_string(check.foreign);
}

void WriteSamplesHeader(std::ostream& samples) {
  samples << "minutes";
  for (const char* name : kProcessNames)
    for (const char* figure : {"cpu%", "rssKiB", "fds", "threads"}) samples << '\t' << name << '_' << figure;
  for (const char* direction : {"AtoB", "BtoA"})
    for (const char* figure : {"change", "behind", "maxLag", "foreign"}) samples << '\t' << direction << '_' << figure;
  samples << '\n';
}

}  // namespace

int RunSoak(const RunOptions& run, const SoakOptions& options, std::ostream& out, std::ostream& err) {
  out << "Soak: " << options.channels << " channels of each kind, every source item on both hosts changing every "
      << options.changePeriodMs << " ms, OPCPacketSize " << options.packetSize << ", for " << options.minutes
      << " min, sampled every " << options.sampleSeconds << " s" << std::endl;
  PairLayout layout;
  layout.asynchronous = layout.loaded = layout.synchronous = options.channels;
  layout.packetSize = options.packetSize;
  layout.readTimeoutMs = 30000;  // host A re-reads its long lists for each list host B fetches
  GatewayPair pair(run.programs, layout, run.keepFiles);
  if (const Status started = pair.Start(kStartLimit); !started.ok()) {
    err << "velkaro-pair-bench: " << started.message() << "\n";
    return 1;
  }
  out << "run directory: " << pair.RunDirectory().string() << std::endl;
  std::unique_ptr<Direction> directions[2] = {Direction::Start(pair, Host::A, options, err),
                                              Direction::Start(pair, Host::B, options, err)};
  if (!directions[0] || !directions[1]) return 1;
  std::ofstream samples;
  if (!options.samplesPath.empty()) {
    samples.open(options.samplesPath);
    WriteSamplesHeader(samples);
  }
  const pid_t pids[4] = {pair.GatewayPid(Host::A), pair.GatewayPid(Host::B), pair.SimPid(Host::A),
                         pair.SimPid(Host::B)};
  ProcessUsage previous[4];
  for (int p = 0; p < 4; ++p) previous[p] = ReadProcessUsage(pids[p]).value_or(ProcessUsage{});
  const auto start = Clock::now();
  auto previousTime = start;
  bool healthy = true;
  std::vector<double> resident[4];
  const auto end = start + std::chrono::minutes(options.minutes);
  for (int sample = 1; healthy; ++sample) {
    const auto due = std::min(end, start + seconds(options.sampleSeconds) * sample);
    std::this_thread::sleep_until(due);
    const auto now = Clock::now();
    const double interval = std::chrono::duration<double>(now - previousTime).count();
    previousTime = now;
    const double minutes = std::chrono::duration<double>(now - start).count() / 60.0;
    samples << FixedText(minutes, 2);
    out << FixedText(minutes, 1) << " min:";
    for (int p = 0; p < 4; ++p) {
      const std::optional<ProcessUsage> usage = ReadProcessUsage(pids[p]);
      if (!usage) {
        err << "velkaro-pair-bench: " << kProcessNames[p] << " ended during the soak; see "
            << pair.RunDirectory().string() << "\n";
        healthy = false;
        break;
      }
      const double cpu = 100.0 * (usage->cpuSeconds - previous[p].cpuSeconds) / interval;
      previous[p] = *usage;
      resident[p].push_back(static_cast<double>(usage->residentKiB));
      samples << '\t' << FixedText(cpu, 2) << '\t' << usage->residentKiB << '\t' << usage->descriptors << '\t'
              << usage->threads;
      out << ' ' << kProcessNames[p] << ' ' << FixedText(cpu, 1) << "% " << usage->residentKiB << " KiB "
          << usage->descriptors << " fds " << usage->threads << " threads;";
    }
    if (!healthy) break;
    for (int d = 0; d < 2; ++d) {
      const DirectionCheck check = directions[d]->Check();
      samples << '\t' << check.lastWritten << '\t' << check.behind << '\t' << check.maxLag << '\t' << check.foreign;
      out << (d == 0 ? " A to B: " : " B to A: ") << CheckText(check) << ';';
      if (!check.read || check.foreign > 0 || directions[d]->ChangerFailed()) healthy = false;
    }
    samples << std::endl;
    out << std::endl;
    if (due == end) break;
  }
  if (!healthy) {
    err << "velkaro-pair-bench: the soak failed; see " << pair.RunDirectory().string() << "\n";
    return 1;
  }

  // Every destination must come to hold the last change of its direction.
  for (auto& direction : directions) direction->StopChanging();
  const auto settleStart = Clock::now();
  DirectionCheck last[2];
  while (true) {
    for (int d = 0; d < 2; ++d) last[d] = directions[d]->Check();
    const bool settled = last[0].read && last[1].read && last[0].maxLag == 0 && last[1].maxLag == 0;
    if (settled || Clock::now() - settleStart > kSettleLimit) break;
    std::this_thread::sleep_for(seconds(1));
  }
  const double settleSeconds = std::chrono::duration<double>(Clock::now() - settleStart).count();
  out << "after the last change: A to B: " << CheckText(last[0]) << "; B to A: " << CheckText(last[1]) << "; "
      << FixedText(settleSeconds, 1) << " s to settle" << std::endl;
  for (int p = 0; p < 4; ++p) {
    const Summary s = Summarize(resident[p]);
    out << kProcessNames[p] << " VmRSS KiB: first " << FixedText(resident[p].front(), 0) << ", last "
        << FixedText(resident[p].back(), 0) << ", max " << FixedText(s.max, 0) << std::endl;
  }
  const bool everyChangeArrived = last[0].maxLag == 0 && last[1].maxLag == 0 && last[0].foreign == 0 &&
                                  last[1].foreign == 0;
  out << (everyChangeArrived ? "every change arrived or was superseded by a later one"
                             : "SOME DESTINATIONS NEVER TOOK THE LAST CHANGE")
      << std::endl;
  return everyChangeArrived ? 0 : 1;
}

}  // namespace velkaro::bench
