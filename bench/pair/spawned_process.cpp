/*
 * Starts the child with fork and execve, with its standard input on /dev/null and its output and
 * error in the truncated output file, and tracks it through pid_ and reaped_. Running polls
 * waitpid without blocking, and Stop moves from SIGTERM to SIGKILL, so the child is collected at
 * most once.
 */
#include "bench/pair/spawned_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

extern char** environ;

namespace velkaro::bench {

SpawnedProcess::SpawnedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnvironment,
                               const std::filesystem::path& outputFile) {
  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentText = extraEnvironment;
  for (char** entry = environ; *entry != nullptr; ++entry) environmentText.emplace_back(*entry);
  std::vector<char*> environment;
  for (std::string& entry : environmentText) environment.push_back(entry.data());
  environment.push_back(nullptr);

  // O_CLOEXEC keeps both descriptors out of the executed program except as the dup2 copies, which
  // do not carry the flag.
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // pid_ stays -1 here and after a failed fork, so Started() is false and Running and Stop do
  // nothing.
  if (output < 0 || input < 0) {
    if (output >= 0) ::close(output);
    if (input >= 0) ::close(input);
    return;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child ends with this thread, so that a measurement killed by any signal leaves no
    // simulator or gateway behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent already died before prctl took effect, the signal would never come, so the
    // child gives up at once.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::execve(argv[0], argv.data(), environment.data());
    ::_exit(127);
  }
  ::close(output);
  ::close(input);
  if (pid > 0) pid_ = pid;
}

SpawnedProcess::~SpawnedProcess() { Stop(std::chrono::milliseconds(2000)); }

bool SpawnedProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // Once waitpid has collected the status, the pid may belong to another process, so reaped_ keeps
  // later calls from waiting on it or signalling it.
  if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

bool SpawnedProcess::Stop(std::chrono::milliseconds wait) {
  if (!Running()) return true;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child could not end in time; SIGKILL cannot be caught, and the blocking waitpid then
  // collects it.
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return false;
}

}  // namespace velkaro::bench
