/*
 * Runs a program with its standard output and error sharing one pipe, and lets a test wait for
 * text in that output, signal the child, wait for its end and reap it. The constructor spawns the
 * child and keeps the pipe's read end in output_. WaitForOutput appends what it reads to seen_, so
 * text found once stays found. WaitForExit and Kill reap the child and set pid_ to -1, after which
 * Signal, Kill and WaitForExit do nothing.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/spawn_arguments.h"

namespace velkaro::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment) {
  SpawnArguments spawn(program, args, extraEnvironment);

  int pipeEnds[2];
  // If the pipe cannot be made, pid_ and output_ both stay -1, so started() is false and both
  // waits return at once.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec; the dup2 copies onto descriptors 1 and 2 do not carry that
  // flag, so the child keeps only those.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  // A failed spawn still keeps the read end. Because the parent's write end is closed below, a
  // read returns 0 once every holder of the child's copies has closed them.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, spawn.Argv(), spawn.Envp()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  output_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
  Kill();
  // Kill has already reaped the child; output_ is -1 only when the pipe was never made.
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // seen_ is searched before any read, so text read by an earlier call is found at once, even with
  // a zero time-out.
  while (seen_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return false;
    pollfd readable{.fd = output_, .events = POLLIN, .revents = 0};
    // A poll that times out or is interrupted loops back, and the deadline check above then ends
    // the wait.
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    // 0 means every writer has closed the pipe; a read error also ends the wait.
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  // A pidfd becomes readable when the child ends, so the wait needs no polling loop.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd < 0) return std::nullopt;
  pollfd exited{.fd = pidfd, .events = POLLIN, .revents = 0};
  const bool ended = ::poll(&exited, 1, static_cast<int>(timeout.count())) > 0;
  ::close(pidfd);
  int status = 0;
  // Once the pidfd reports the end, waitpid returns without blocking and collects the status.
  if (!ended || ::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  pid_ = -1;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137; one that called exit(3) gives 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace velkaro::test
