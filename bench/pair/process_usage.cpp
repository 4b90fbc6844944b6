#include "bench/pair/process_usage.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velkaro::bench {

namespace {

// utime + stime (fields 14 and 15), in seconds. The command name (field 2) is parenthesised and
// may hold blanks, so the fields are counted from its closing parenthesis.
std::optional<double> CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  if (!fields) return std::nullopt;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<uint64_t> ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessUsage> ReadProcessUsage(pid_t pid) {
  const auto cpu = CpuSeconds(pid);
  const auto rss = ResidentKiB(pid);
  if (!cpu || !rss) return std::nullopt;
  return ProcessUsage{*cpu, *rss};
}

}  // namespace velkaro::bench
