// A program run by a test as a child process, with its standard output and error on one pipe. The child
// gets this process's environment plus the given NAME=value entries. It is killed (SIGKILL) and
// reaped when the object goes, so a failing test leaves no process behind. Every wait is bounded
// by the caller's time-out. One thread uses the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::test {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnvironment);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's process id while it has not been reaped; -1 after that or when it did not start.
  pid_t pid() const { return pid_; }

  // Reads the child's output until it contains text; false when the time-out passes or the
  // output ends first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // The output WaitForOutput has read so far.
  const std::string& OutputRead() const { return seen_; }

  // SIGKILL, then reaps the child.
  void Kill();

  // Sends the signal to the child; does nothing once the child has been reaped.
  void Signal(int signal);

  // Waits at most timeout for the child to end, and reaps it. Its exit status, or 128 + the
  // signal's number when a signal ended it; nullopt when it still runs at the time-out (it is
  // left running) or has already been reaped.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string seen_;
};

}  // namespace velkaro::test
