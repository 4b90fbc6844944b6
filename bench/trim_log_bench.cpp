// Trimming the event log once trace lines have pushed it past its limit: a 10 MiB log cut back
// to a 9 MiB limit, beside a plain copy of a 10 MiB file in the same run as the yardstick, and
// an event line at the default 20 KiB limit, where every line is followed by a cut.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/clock.h"

#include "tests/support/temp_dir.h"
#include "log/event_log.h"
#include "log/log_file.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kLogBytes = 10 * kMiB;
constexpr int64_t kLimitBytes = 9 * kMiB;

// Trace lines of the shape the gateway writes, up to at least the given size.
std::string TraceLines(int64_t bytes) {
  std::string text;
  text.reserve(static_cast<std::size_t>(bytes + 64));
  for (int i = 0; static_cast<int64_t>(text.size()) < bytes; ++i)
    text += "12:00:00." + std::to_string(100 + i % 900) + " Send to TCP Plant.Unit1.Pump.Pressure=" +
            std::to_string(i) + ".25\r\n";
  return text;
}

void BM_TrimLogPushedPastLimit(benchmark::State& state) {
  test::TempDir dir;
  const std::string log = dir.File("gateway.LOG");
  const std::string content = TraceLines(kLogBytes);
  for (auto _ : state) {
    state.PauseTiming();
    test::WriteWholeFile(log, content);
    state.ResumeTiming();
    if (!TrimLogFile(log, kLimitBytes)) state.SkipWithError("trim failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_TrimLogPushedPastLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfSameSize(benchmark::State& state) {
  test::TempDir dir;
  const std::string source = dir.File("source.LOG");
  const std::string target = dir.File("copy.LOG");
  const std::string content = TraceLines(kLogBytes);
  test::WriteWholeFile(source, content);
  for (auto _ : state) {
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_PlainCopyOfSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventLineAtDefaultLimit(benchmark::State& state) {
  test::TempDir dir;
  SystemClock clock;
  EventLog log(dir.File("gateway.LOG"), clock);
  if (!log.Open()) state.SkipWithError("log cannot be created");
  test::WriteWholeFile(log.FileName(), TraceLines(20 * 1024));
  int64_t count = 0;
  for (auto _ : state) log.LogEvent("Connected to peer " + std::to_string(++count));  // every message new
}
BENCHMARK(BM_EventLineAtDefaultLimit)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace velkaro
