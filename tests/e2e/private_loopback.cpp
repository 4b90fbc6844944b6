/*
 * Moves the calling thread into a fresh network namespace with its loopback up, so tests can shape
 * lo traffic with tc without touching the host. On any failure the constructor stops and leaves
 * the reason in why_. entered_ becomes true only after every step succeeds. Cut installs a loss
 * qdisc on lo and Restore removes it. The destructor returns the thread to its original namespace.
 */
#include "tests/e2e/private_loopback.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/command_run.h"

namespace velkaro::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kToolWait = 10s;

// The full path of an iproute2 tool, or "" when none is installed.
std::string ToolPath(const std::string& name) {
  // The first executable found in this order wins.
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return {};
}

}  // namespace

PrivateLoopback::PrivateLoopback() : tc_(ToolPath("tc")) {
  const std::string ip = ToolPath("ip");
  if (ip.empty() || tc_.empty()) {
    why_ = "iproute2's ip and tc are not installed (scripts/bootstrap installs them)";
    return;
  }
  // The original namespace is opened before unshare so that the destructor can return to it.
  original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    why_ = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why_ = std::string("cannot make a network namespace (needs root): ") + std::strerror(errno);
    return;
  }
  // Recorded so that the destructor calls setns only if the thread actually left its namespace.
  unshared_ = true;
  // lo starts down in a new network namespace, so loopback connections need it brought up first.
  const CommandResult up = RunCommand(ip, {"link", "set", "lo", "up"}, {}, kToolWait);
  if (up.exitStatus != 0) {
    why_ = "cannot bring lo up in the new network namespace: " + up.err;
    return;
  }
  entered_ = true;
}

PrivateLoopback::~PrivateLoopback() {
  if (original_ >= 0) {
    // Back to where the thread was; the tests that follow it in this process run there.
    if (unshared_) ::setns(original_, CLONE_NEWNET);
    ::close(original_);
  }
}

bool PrivateLoopback::RunTc(const std::vector<std::string>& args) {
  const CommandResult run = RunCommand(tc_, args, {}, kToolWait);
  if (run.exitStatus == 0) return true;
  // Reads args[1], so every caller passes at least two arguments.
  why_ = "tc " + args.front() + " " + args[1] + ": " + run.err;
  return false;
}

bool PrivateLoopback::Cut() {
  // Once a root qdisc is installed, a second "add" fails, so later cuts use "replace".
  const std::string verb = shaped_ ? "replace" : "add";
  // netem with 100% loss drops everything. If that fails, a token bucket of 8 bit/s with a
  // one-byte burst and limit serves as the cut instead.
  if (RunTc({"qdisc", verb, "dev", "lo", "root", "netem", "loss", "100%"}) ||
      RunTc({"qdisc", verb, "dev", "lo", "root", "tbf", "rate", "8bit", "burst", "1", "limit", "1"})) {
    shaped_ = true;
    return true;
  }
  return false;
}

bool PrivateLoopback::Restore() {
  if (!shaped_) return true;
  // shaped_ stays true when the delete fails, so a later Restore tries again.
  shaped_ = !RunTc({"qdisc", "del", "dev", "lo", "root"});
  return !shaped_;
}

}  // namespace velkaro::test
