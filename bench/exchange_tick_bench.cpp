// The exchange part of one tick of the cycle, on loopback, with a 48-byte frame (nothing to
// send) and a 3 MiB frame (196,605 Synchronous channels): the requesting peer link connects,
// reads the greeting, sends VALUES; the answering link's connection thread builds the frame from
// its tables, sends it and closes; the requester checks the frame and applies it to its tables.
// Beside it, a bare exchange of the same bytes over plain blocking sockets, with one server
// thread that sends a frame built in advance, measured in the same run: the gap between the two
// is what the peer link and the frame codec cost beyond the network itself.
// Each benchmark reports bytes_per_second of frame bytes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/gateway_state.h"
#include "link/peer_link.h"
#include "link/value_frame.h"
#include "tests/support/manual_event_loop.h"
#include "log/event_log.h"
#include "gateway/build_frame.h"
#include "gateway/apply_frame.h"

namespace velkaro {
namespace {

constexpr int64_t kSmallFrameBytes = 48;
constexpr int64_t kLargeFrameBytes = 3 << 20;
constexpr std::size_t kHeaderAndChecksumRecords = 3;

// A directory of its own under the system's temporary directory, removed with its files.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-exchange-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One side of a running pair: its state with `synchronous` channels (every one in every frame
// it answers with), its log and its peer link on a loop whose timers never fire by themselves.
class BenchGateway {
 public:
  BenchGateway(const ScratchDirectory& directory, const std::string& name, uint32_t synchronous, uint16_t localPort,
               uint16_t remotePort)
      : log_(directory.File(name + ".log"), clock_), link_(loop_) {
    InitialiseState(state_, clock_);
    std::vector<std::string> list;
    for (uint32_t i = 0; i < synchronous; ++i) list.push_back("source" + std::to_string(i) + "=dest");
    LoadChannelSets(state_, [&](const std::string& section, std::vector<std::string>& out) {
      out = section == SectionName(ChannelKind::Synchronous) ? list : std::vector<std::string>{};
      return true;
    });
    SetStatusFlag(state_, StatusFlag::TcpConnected, true);
    state_.AwaitFirstValues = false;
    state_.SendLoaded = state_.SendAsyncSync = state_.WriteLoaded = state_.WriteAsyncSync = true;
    for (uint32_t i = 0; i < synchronous; ++i) state_.Synchronous.SetLocalValue(i, Variant::R8(0.5 * i));

    const std::string ini = directory.File(name + ".ini");
    std::ofstream(ini, std::ios::binary) << "[TCP/IP]\r\nRemoteHost=127.0.0.1\r\nLocalPort=" << localPort
                                         << "\r\nRemotePort=" << remotePort
                                         << "\r\nSearchInterval=0\r\nConnectTimeout=5000\r\nReadTimeout=5000\r\n";
    link_.LoadSettings(ini);
    link_.ExpectFramesUpTo(FrameSize(synchronous));
  }

  // Answers VALUES from its tables; returns the port it listens on.
  uint16_t Serve() {
    link_.OnValues([this](ByteBuffer& stream) { BuildFrame(state_, log_, clock_, stream); });
    link_.Start();
    return link_.ListeningPort();
  }

  // One VALUES exchange, checked and applied; false when the frame did not come whole or was refused.
  bool Exchange(ByteBuffer& stream, std::size_t expectedBytes) {
    stream.clear();
    link_.RequestValues(stream);
    return link_.Error() == LinkError::None && stream.size() == expectedBytes && ApplyFrame(state_, log_, clock_, stream);
  }

  ByteBuffer Frame() {
    ByteBuffer stream;
    BuildFrame(state_, log_, clock_, stream);
    return stream;
  }

 private:
  SystemClock clock_;
  EventLog log_;
  GatewayState state_;
  test::ManualEventLoop loop_;
  PeerLink link_;  // last: stopped before the state its OnValues reads goes
};

uint32_t SynchronousChannelsFor(int64_t frameBytes) {
  return static_cast<uint32_t>(static_cast<std::size_t>(frameBytes) / kValueRecordSize - kHeaderAndChecksumRecords);
}

// Both exchanges run with the idle pair's frame and a 3 MiB one, timed alike.
void FrameSizes(benchmark::internal::Benchmark* exchange) {
  exchange->ArgName("frame_bytes")
      ->Arg(kSmallFrameBytes)
      ->Arg(kLargeFrameBytes)
      ->Unit(benchmark::kMicrosecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

void BM_PeerLinkExchange(benchmark::State& state) {
  const int64_t frameBytes = state.range(0);
  const uint32_t channels = SynchronousChannelsFor(frameBytes);
  ScratchDirectory directory;
  BenchGateway answering(directory, "answering", channels, 0, 1);
  const uint16_t port = answering.Serve();
  BenchGateway requesting(directory, "requesting", channels, 0, port);
  ByteBuffer stream;
  for (auto _ : state) {
    if (!requesting.Exchange(stream, static_cast<std::size_t>(frameBytes))) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK(BM_PeerLinkExchange)->Apply(FrameSizes);

// The same conversation over plain blocking sockets: greeting, command line, the prepared answer,
// close. One server thread serves the connections one after the other.
class BareServer {
 public:
  explicit BareServer(ByteBuffer answer) : answer_(std::move(answer)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listenFd_, 64) == 0 &&
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~BareServer() {
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes the blocked accept
    thread_.join();
    ::close(listenFd_);
  }
  uint16_t Port() const { return port_; }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      static constexpr char kGreeting[] = "Hello\r\n";
      char command[64];
      if (::send(fd, kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL) > 0 && ::recv(fd, command, sizeof command, 0) > 0)
        for (std::size_t sent = 0; sent < answer_.size();) {
          const ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      ::close(fd);
    }
  }

  const ByteBuffer answer_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Connects, reads the greeting, sends the command and reads until the server closes, into buffer
// (which only grows, so that a repeated exchange writes no byte twice). Returns the answer's
// length, or -1 on a failure.
int64_t BareExchange(uint16_t port, ByteBuffer& buffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  static constexpr char kCommand[] = "VALUES\r\n";
  char greeting[16];
  int64_t received = -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::recv(fd, greeting, sizeof greeting, 0) > 0 && ::send(fd, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) > 0) {
    constexpr std::size_t kChunk = 256 * 1024;
    for (std::size_t used = 0;;) {
      if (buffer.size() < used + kChunk) buffer.resize(used + kChunk);
      const ssize_t n = ::recv(fd, buffer.data() + used, kChunk, 0);
      if (n <= 0) {
        if (n == 0) received = static_cast<int64_t>(used);
        break;
      }
      used += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return received;
}

void BM_BareSocketExchange(benchmark::State& state) {
  const int64_t frameBytes = state.range(0);
  ScratchDirectory directory;
  BenchGateway sender(directory, "sender", SynchronousChannelsFor(frameBytes), 0, 1);
  BareServer server(sender.Frame());
  ByteBuffer buffer;
  for (auto _ : state) {
    if (BareExchange(server.Port(), buffer) != frameBytes) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK(BM_BareSocketExchange)->Apply(FrameSizes);

}  // namespace
}  // namespace velkaro
