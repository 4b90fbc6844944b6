// A program run by a test to completion: its exit status and everything it wrote on standard
// output and standard error. The child gets this process's environment plus the given NAME=value
// entries. The run is bounded: a child still running when the time-out passes is killed
// (SIGKILL), reaped, and reported as timed out. Any thread may call; each call is independent.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velkaro::test {

struct CommandResult {
  bool timedOut = false;
  int exitStatus = -1;  // the exit status; -1 when killed by a signal, timed out or not started
  std::string out;
  std::string err;
};

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds timeout);

}  // namespace velkaro::test
