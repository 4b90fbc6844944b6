// One gateway as a real process: `velkaro --config FILE --headless`, with its event log read back
// as UTF-8 text. The log is FILE with the extension replaced by ".LOG" and holds Windows-1251
// text. The process is killed when the object goes; a restart is a new object on the same file,
// whose log lines follow the earlier ones. One thread uses the object; every wait is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace velkaro::test {

class GatewayProcess {
 public:
  GatewayProcess(const std::string& program, const std::string& configPath,
                 const std::vector<std::string>& environment);

  bool started() const { return process_.started(); }
  // The process id while the gateway has not been reaped, else -1.
  pid_t pid() const { return process_.pid(); }
  const std::string& logPath() const { return logPath_; }

  // SIGKILL: the gateway is gone without its orderly stop.
  void Kill() { process_.Kill(); }
  // Sends the signal and waits at most timeout for the exit status (see ChildProcess).
  std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) { return process_.WaitForExit(timeout); }

  // Reads the gateway's standard output and error until they hold text (UTF-8).
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return process_.WaitForOutput(text, timeout);
  }
  // Standard output and error as far as WaitForOutput has read them.
  const std::string& OutputRead() const { return process_.OutputRead(); }

  // The whole event log in UTF-8; empty when there is none yet.
  std::string LogText() const;
  // How many lines of the event log contain text (UTF-8).
  size_t CountLogLines(std::string_view text) const;

 private:
  std::string logPath_;
  ChildProcess process_;
};

}  // namespace velkaro::test
