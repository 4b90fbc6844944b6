/*
 * Reads a process's CPU time, resident size, thread count and open descriptor count from /proc,
 * one file or directory per value. ReadProcessUsage gives nothing unless all four reads succeed.
 */
#include "tests/support/process_usage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velkaro::test {

namespace {

// utime + stime (fields 14 and 15), in seconds. The command name (field 2) is parenthesised and
// may hold blanks, so the fields are counted from its closing parenthesis.
std::optional<double> CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // For a process already gone the file does not open, the text is empty and no ')' is found.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Counting starts at 3, the field right after the name; a stream that runs out before field 15
  // fails and gives nothing.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  if (!fields) return std::nullopt;
  // Clock ticks become seconds: 250 ticks at 100 per second give 2.5.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The number after "Name:" on its line of /proc/<pid>/status.
std::optional<uint64_t> StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind from position 0 is a prefix test; stoull skips the blanks after the name and stops at
    // the unit, so "VmRSS:   1234 kB" gives 1234.
    if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size()));
  }
  return std::nullopt;
}

std::optional<uint32_t> OpenDescriptors(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
  if (error) return std::nullopt;
  uint32_t count = 0;
  // increment with an error code reports a failure through error instead of throwing.
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    ++count;
  }
  return count;
}

}  // namespace

std::optional<ProcessUsage> ReadProcessUsage(pid_t pid) {
  const auto cpu = CpuSeconds(pid);
  const auto rss = StatusField(pid, "VmRSS:");
  const auto threads = StatusField(pid, "Threads:");
  const auto descriptors = OpenDescriptors(pid);
  if (!cpu || !rss || !threads || !descriptors) return std::nullopt;
  return ProcessUsage{*cpu, *rss, static_cast<uint32_t>(*threads), *descriptors};
}

}  // namespace velkaro::test
