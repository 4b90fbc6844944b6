// Two gateways' peer links in two processes of peer_link_node finding each other on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/link/peer_link_fixture.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/temp_dir.h"

// Declared so that posix_spawn hands the child the test process's own environment.
extern char** environ;

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

// A peer_link_node process with pipes on its stdin and stdout; killed if still running at the end.
class NodeProcess {
 public:
  // Both pipes are made close-on-exec so the parent's ends do not leak into the child, while the
  // dup2 actions give the child its own copies as stdin and stdout. If a pipe cannot be made, the
  // object stays with pid_ and both descriptors at -1.
  NodeProcess(const std::string& iniPath, const std::string& frameText) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = PEER_LINK_NODE;
    std::string ini = iniPath;
    std::string frame = frameText;
    char* argv[] = {program.data(), ini.data(), frame.data(), nullptr};
    // A failed spawn leaves pid_ at -1, so the destructor neither waits nor kills.
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    stdout_ = output[0];
  }
  // Closing stdin first gives the node its end of input; a node still running 5 s later is killed
  // and reaped so no zombie outlives the test.
  ~NodeProcess() {
    CloseStdin();
    if (pid_ > 0 && Wait(milliseconds(5000)) < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  // The lines printed up to "done" (excluded), or up to the end of output or of the wait.
  std::vector<std::string> LinesUntilDone(milliseconds wait) {
    std::vector<std::string> lines;
    std::string pending;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Only complete lines are taken; a partial last line stays in pending for the next read.
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (lines.back() == "done") {
          lines.pop_back();
          return lines;
        }
      }
      // The time left is recomputed on each round, so the whole call keeps one deadline however
      // many reads it takes.
      const auto left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
      pollfd entry{stdout_, POLLIN, 0};
      char buffer[512];
      // Ends on the deadline, on a poll error or time-out; a hang-up still polls ready, and the
      // read below then returns 0.
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) != 1) return lines;
      const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
      if (got <= 0) return lines;
      pending.append(buffer, static_cast<size_t>(got));
    }
  }

  void CloseStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The exit status, or -1 when the process has not ended within wait.
  int Wait(milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
      int status = 0;
      // pid_ is reset once reaped so the destructor does not wait on it again; ending by a signal
      // is reported as 128.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      // A poll on no descriptors serves as a 10 ms sleep between checks.
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 10);
    } while (std::chrono::steady_clock::now() < until);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

TEST(PeerLinkProcessTest, TwoProcessesFindEachOtherAndExchangeSectionsAndValues) {
  TempDir dir;
  const uint16_t portA = FreePort();
  uint16_t portB = FreePort();
  while (portB == portA) portB = FreePort();
  // A alone holds Asynchronous and B alone holds Synchronous, so each section must come from the
  // peer on one side.
  WriteWholeFile(dir.File("a.ini"), IniText(LoopbackKeys(portA, portB), "[Asynchronous]\r\nA1=B1\r\nA2=B2\r\n"));
  WriteWholeFile(dir.File("b.ini"), IniText(LoopbackKeys(portB, portA), "[Synchronous]\r\nS1=T1\r\n"));

  NodeProcess a(dir.File("a.ini"), "frame-of-A");
  NodeProcess b(dir.File("b.ini"), "frame-of-B");
  // B's lines wait in its pipe while A's are read.
  const std::vector<std::string> linesA = a.LinesUntilDone(milliseconds(30000));
  const std::vector<std::string> linesB = b.LinesUntilDone(milliseconds(30000));
  a.CloseStdin();
  b.CloseStdin();

  // Called with the peer's frame: for A, whose peer is B, Asynchronous is own and Synchronous
  // comes from the peer, and the values line shows B's frame. AsynchronousLoaded is in neither
  // file, so it reports error=1 with no entries.
  const auto expected = [](const std::string& frame) {
    return std::vector<std::string>{
        "mode 1",
        "mode 2",
        "section Asynchronous own=" + std::string(frame == "frame-of-B" ? "1 peer=0" : "0 peer=1") +
            " error=0 A1=B1;A2=B2",
        "section AsynchronousLoaded own=0 peer=0 error=1 ",
        "section Synchronous own=" + std::string(frame == "frame-of-B" ? "0 peer=1" : "1 peer=0") + " error=0 S1=T1",
        "values error=0 " + frame,
    };
  };
  EXPECT_EQ(linesA, expected("frame-of-B"));
  EXPECT_EQ(linesB, expected("frame-of-A"));
  EXPECT_EQ(a.Wait(milliseconds(10000)), 0);
  EXPECT_EQ(b.Wait(milliseconds(10000)), 0);
}

}  // namespace
}  // namespace velkaro::test
