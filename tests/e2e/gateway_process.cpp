/*
 * Wraps a gateway child process started on one configuration file and reads back its event log.
 * The log path is derived from that file, and each query rereads and converts the whole log.
 */
#include "tests/e2e/gateway_process.h"

#include <filesystem>
#include <sstream>

#include "base/text_encoding.h"
#include "tests/support/temp_dir.h"

namespace velkaro::test {

GatewayProcess::GatewayProcess(const std::string& program, const std::string& configPath,
                               const std::vector<std::string>& environment)
    : logPath_(std::filesystem::path(configPath).replace_extension(".LOG").string()),
      process_(program, {"--config", configPath, "--headless"}, environment) {}

std::optional<int> GatewayProcess::Stop(int signal, std::chrono::milliseconds timeout) {
  process_.Signal(signal);
  return process_.WaitForExit(timeout);
}

std::string GatewayProcess::LogText() const { return Utf8From1251(ReadWholeFile(logPath_)); }

size_t GatewayProcess::CountLogLines(std::string_view text) const {
  std::istringstream lines(LogText());
  size_t count = 0;
  // A line is counted once, however many times it contains text.
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

}  // namespace velkaro::test
