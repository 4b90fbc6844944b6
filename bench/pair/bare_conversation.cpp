#include "bench/pair/bare_conversation.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "bench/pair/gateway_pair.h"
#include "bench/pair/spawned_process.h"
#include "link/peer_protocol.h"
#include "tests/support/process_usage.h"

namespace velkaro::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTickGap = 100ms;        // from the end of one tick to the start of the next
constexpr int kCallsPerTick = 5;        // the OPC calls of an idle tick: a read and four writes
constexpr size_t kCallBytes = 64;       // about the size of a small simulator call and its reply
constexpr size_t kAnswerBytes = 48;     // the value frame of an idle pair
constexpr auto kStopWait = 2000ms;

bool SendAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Reads until the bytes received end with a line end; false on an error or an early end. The
// other side sends one line and then waits, so nothing beyond it arrives meanwhile.
bool ReadLine(int fd) {
  std::array<char, 64> buffer;
  for (;;) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (buffer[static_cast<size_t>(got) - 1] == '\n') return true;
  }
}

void DrainToEnd(int fd) {
  std::array<uint8_t, 4096> buffer;
  for (;;) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

bool ReceiveExactly(int fd, uint8_t* data, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The simulator's side: every message comes back as it went.
void EchoUntilClosed(int fd) {
  std::array<uint8_t, kCallBytes> message;
  while (ReceiveExactly(fd, message.data(), message.size()) && SendAll(fd, message.data(), message.size())) {
  }
}

void OneCall(int simulator) {
  std::array<uint8_t, kCallBytes> message{};
  if (SendAll(simulator, message.data(), message.size())) ReceiveExactly(simulator, message.data(), message.size());
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// The requesting side of one exchange; a peer not listening yet is tried again next tick.
void RequestValues(uint16_t peerPort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const sockaddr_in peer = Loopback(peerPort);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 && ReadLine(fd)) {
    const std::string request = std::string(peer_protocol::kValuesCommand) + "\r\n";
    if (SendAll(fd, request.data(), request.size())) DrainToEnd(fd);
  }
  ::close(fd);
}

// The answering side, for as long as the process runs.
void AnswerValues(int listener) {
  const std::string greeting = std::string(peer_protocol::kGreeting) + "\r\n";
  const std::array<uint8_t, kAnswerBytes> answer{};
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (SendAll(fd, greeting.data(), greeting.size()) && ReadLine(fd)) SendAll(fd, answer.data(), answer.size());
    ::close(fd);
  }
}

}  // namespace

int RunBareHost(uint16_t listenPort, uint16_t peerPort) {
  int simulatorEnds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, simulatorEnds) != 0) return 1;
  // Forked while this process has a single thread; the echo process ends with its socket.
  const pid_t simulator = ::fork();
  if (simulator < 0) return 1;
  if (simulator == 0) {
    ::close(simulatorEnds[0]);
    EchoUntilClosed(simulatorEnds[1]);
    ::_exit(0);
  }
  ::close(simulatorEnds[1]);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in local = Loopback(listenPort);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listener, 16) != 0)
    return 1;
  std::thread answering([listener] { AnswerValues(listener); });
  answering.detach();  // ends with the process

  for (;;) {
    std::this_thread::sleep_for(kTickGap);
    for (int call = 0; call < kCallsPerTick; ++call) OneCall(simulatorEnds[0]);
    RequestValues(peerPort);
  }
}

Status MeasureBareConversation(const std::filesystem::path& self, int settleSeconds, int seconds,
                               BareConversationUsage& usage) {
  const uint16_t portA = FreePort();
  uint16_t portB = FreePort();
  while (portB == portA) portB = FreePort();
  const auto start = [&](uint16_t listen, uint16_t peer) {
    return std::make_unique<SpawnedProcess>(
        self, std::vector<std::string>{"bare-host", std::to_string(listen), std::to_string(peer)},
        std::vector<std::string>{}, "/dev/null");
  };
  const std::unique_ptr<SpawnedProcess> hosts[2] = {start(portA, portB), start(portB, portA)};
  std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
  std::optional<test::ProcessUsage> first[2];
  for (int h = 0; h < 2; ++h) first[h] = test::ReadProcessUsage(hosts[h]->Pid());
  const auto measured = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - measured).count();
  for (int h = 0; h < 2; ++h) {
    const std::optional<test::ProcessUsage> last = test::ReadProcessUsage(hosts[h]->Pid());
    if (!first[h] || !last || !hosts[h]->Running()) return Status::Failure("a bare host could not be started or ended");
    usage.cpuPercent[h] = 100.0 * (last->cpuSeconds - first[h]->cpuSeconds) / elapsed;
  }
  for (const auto& host : hosts) host->Stop(kStopWait);
  return Status::Ok();
}

}  // namespace velkaro::bench
