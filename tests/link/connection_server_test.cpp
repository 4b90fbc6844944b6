// The connection server: each connection is served on the thread that accepted it, the threads
// stay for later connections, at most maxConnections are served at once, and Stop ends handlers
// blocked in a read and lets the server listen again.
#include "link/connection_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/raw_tcp.h"
#include "tests/support/wait_until.h"
#include "tests/support/wine.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxConnections = 4;

bool AnyPeer(const std::string&) { return true; }

// Listens on a free port; Port() is where it listens.
class ListeningServer {
 public:
  explicit ListeningServer(ConnectionServer::Handler handler, ConnectionServer::Admission admit = AnyPeer)
      : server_(kMaxConnections, std::move(admit), std::move(handler)) {
    // A port taken between FreePort and Listen is tried again with another one.
    for (int attempt = 0; attempt < 5 && !server_.IsListening(); ++attempt) {
      static_cast<void>(server_.Listen(FreePort()));
    }
  }
  ConnectionServer& server() { return server_; }

 private:
  ConnectionServer server_;
};

// Every byte the server sends before it closes; it closes once the handler returns.
ByteBuffer Exchange(uint16_t port) {
  TcpSocket client = RawConnect(port);
  return ReadAll(client).bytes;
}

TEST(ConnectionServerTest, TheThreadThatAcceptsAConnectionServesIt) {
  std::atomic<int> servedByTheirAdmitter = 0;
  thread_local bool admittedHere = false;
  ListeningServer listening(
      [&](TcpSocket& connection) {
        if (std::exchange(admittedHere, false)) ++servedByTheirAdmitter;
        static_cast<void>(connection.SendAll(std::string_view("x"), 1s));
      },
      [](const std::string&) {
        admittedHere = true;
        return true;
      });
  ASSERT_TRUE(listening.server().IsListening());

  constexpr int kConnections = 5;
  for (int i = 0; i < kConnections; ++i) ASSERT_EQ(Exchange(listening.server().Port()), Bytes("x")) << i;
  EXPECT_EQ(servedByTheirAdmitter, kConnections);
}

TEST(ConnectionServerTest, ServingThreadsStayForLaterConnections) {
  std::atomic<int> mostByOneThread = 0;
  ListeningServer listening([&](TcpSocket& connection) {
    thread_local int servedByThisThread = 0;  // starts at 0 on every new thread
    const int served = ++servedByThisThread;
    for (int most = mostByOneThread; served > most && !mostByOneThread.compare_exchange_weak(most, served);) {
    }
    static_cast<void>(connection.SendAll(std::string_view("x"), 1s));
  });
  ASSERT_TRUE(listening.server().IsListening());

  constexpr int kConnections = 40;
  for (int i = 0; i < kConnections; ++i) ASSERT_EQ(Exchange(listening.server().Port()), Bytes("x")) << i;

  // At most kMaxConnections threads served them all, so one of them served several.
  EXPECT_GE(mostByOneThread, kConnections / static_cast<int>(kMaxConnections));
}

TEST(ConnectionServerTest, ConnectionsBeyondTheMaximumAreResetAtOnce) {
  std::atomic<int> blocked = 0;
  std::atomic<bool> release = false;
  ListeningServer listening([&](TcpSocket&) {
    ++blocked;
    WaitUntil([&] { return release.load(); }, kTestWait, 5ms);
  });
  ConnectionServer& server = listening.server();
  std::vector<TcpSocket> clients;
  for (size_t i = 0; i < kMaxConnections; ++i) clients.push_back(RawConnect(server.Port()));
  ASSERT_TRUE(WaitUntil([&] { return blocked == static_cast<int>(kMaxConnections); }, kTestWait, 5ms));

  for (int i = 0; i < 3; ++i) {
    // Reset by the server at once, not closed in order (which an empty answer would look like)
    // and not timed out. The reset may overtake the end of the connect; Wine reports it as an
    // orderly close.
    TcpSocket extra;
    const IoOutcome connected = extra.Connect("127.0.0.1", server.Port(), kTestWait);
    const ReadAllResult closed = connected == IoOutcome::Ok ? ReadAll(extra) : ReadAllResult{{}, connected};
    EXPECT_TRUE(closed.bytes.empty());
    if (!RunningUnderWine()) {
      EXPECT_EQ(closed.outcome, IoOutcome::Reset);
    }
  }
  EXPECT_EQ(server.RefusalCounts().overCapacity, 3u);

  release = true;
  for (TcpSocket& client : clients) EXPECT_EQ(ReadAll(client).outcome, IoOutcome::Ok);
  EXPECT_TRUE(Exchange(server.Port()).empty());  // served again once threads are free
  EXPECT_EQ(server.RefusalCounts().overCapacity, 3u);
}

TEST(ConnectionServerTest, StopEndsBlockedHandlersAndTheServerListensAgain) {
  std::atomic<int> started = 0;
  std::atomic<int> ended = 0;
  ListeningServer listening([&](TcpSocket& connection) {
    ++started;
    std::string line;
    static_cast<void>(connection.ReadLine(line, 60s));  // blocks until Stop shuts the connection down
    ++ended;
  });
  ConnectionServer& server = listening.server();
  TcpSocket first = RawConnect(server.Port());
  TcpSocket second = RawConnect(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return started == 2; }, kTestWait, 5ms));

  const auto stopBegan = std::chrono::steady_clock::now();
  server.Stop();
  EXPECT_EQ(ended, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - stopBegan, 30s);  // not the handlers' 60 s
  EXPECT_FALSE(server.IsListening());

  const uint16_t port = FreePort();
  const Status listened = server.Listen(port);
  ASSERT_TRUE(listened.ok()) << listened.message();
  TcpSocket third = RawConnect(port);
  ASSERT_EQ(third.SendAll(std::string_view("line\r\n"), 1s), IoOutcome::Ok);
  EXPECT_EQ(ReadAll(third).outcome, IoOutcome::Ok);
  EXPECT_EQ(started, 3);
}

}  // namespace
}  // namespace velkaro::test
