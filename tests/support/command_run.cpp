/*
 * Runs a program to completion with standard output and error on separate pipes, reading both
 * until they end and then reaping the child, all against one deadline taken at the start.
 * ReadUntilEnd fills result.out and result.err. If the deadline passes first, RunCommand kills the
 * child and Reap collects it. Reap also kills a child that outlives the deadline after its pipes
 * have ended. Any time-out leaves exitStatus at -1.
 */
#include "tests/support/command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "tests/support/spawn_arguments.h"

namespace velkaro::test {

namespace {

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  // Rounded up, so 0.3 ms left becomes 1 and poll still waits, instead of that time counting as
  // none left.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads both pipes until both end or the deadline passes; true when both ended.
bool ReadUntilEnd(std::array<int, 2> fds, std::array<std::string*, 2> texts,
                  std::chrono::steady_clock::time_point deadline) {
  std::array<pollfd, 2> entries{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
  // Both pipes are read in one loop, so a child filling one pipe is drained while the other is
  // quiet.
  while (entries[0].fd >= 0 || entries[1].fd >= 0) {
    const int left = MillisecondsLeft(deadline);
    // A poll that fails or is interrupted also returns false, the same as a time-out.
    if (left == 0 || ::poll(entries.data(), entries.size(), left) <= 0) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].fd < 0 || entries[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
      // End of file (which also follows POLLHUP) or a read error retires that pipe.
      if (got > 0) texts[i]->append(buffer, static_cast<size_t>(got));
      else entries[i].fd = -1;  // poll skips negative descriptors
    }
  }
  return true;
}

// Reaps pid, waiting at most until deadline; the exit status, or -1.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // When pidfd_open fails there is no bounded wait: the blocking waitpid below waits however long
  // the child runs.
  pollfd exited{pidfd, POLLIN, 0};
  if (pidfd >= 0 && ::poll(&exited, 1, MillisecondsLeft(deadline)) <= 0) {
    timedOut = true;
    ::kill(pid, SIGKILL);
  }
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  // Any ending by a signal, including the SIGKILL above, gives -1.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  CommandResult result;
  SpawnArguments spawn(program, args, extraEnvironment);

  int outPipe[2];
  int errPipe[2];
  // A failed pipe returns the default result: not timed out, exit status -1, no output.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  pid_t pid = -1;
  const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, spawn.Argv(), spawn.Envp()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent's write ends are closed above, so each pipe reports end of file once the child and
  // whatever inherited them close theirs.
  if (started) {
    result.timedOut = !ReadUntilEnd({outPipe[0], errPipe[0]}, {&result.out, &result.err}, deadline);
    if (result.timedOut) ::kill(pid, SIGKILL);
    result.exitStatus = Reap(pid, deadline, result.timedOut);
    // Reap can return a real status when the child exited before the kill landed; a time-out still
    // reports -1.
    if (result.timedOut) result.exitStatus = -1;
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  return result;
}

}  // namespace velkaro::test
