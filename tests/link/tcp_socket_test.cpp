/*
 * Exercises TcpSocket over real loopback connections: reading lines, fixed-size blocks and
 * everything up to the close, with their limits, time-outs and closes; connecting by name, by
 * resolved address or from a chosen local address; and mapping system error codes to IoOutcome
 * values. Most tests build a SocketPair, write from the peer end, often close it, and then check
 * what the reads on the other end return. Reads on one socket share whatever bytes it has already
 * received, so the order of ReadLine, ReadExact and ReadToEnd calls matters.
 */
#include "link/tcp_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "tests/support/raw_tcp.h"
#include "tests/support/wine.h"

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace velkaro {
namespace {

using std::chrono::milliseconds;
using test::kTestWait;

// A TcpSocket over one end of a loopback connection, the other end written by the test.
struct SocketPair {
  // Members initialise in declaration order, so the listener exists before socket connects to its
  // port, and peer is accepted only after that connect.
  test::RawListener listener;
  TcpSocket socket = test::RawConnect(listener.Port());
  TcpSocket peer = listener.Accept();

  // An ASSERT failure here ends only Write, not the calling test, which then goes on to its own
  // checks.
  void Write(const std::string& bytes) { ASSERT_EQ(peer.SendAll(bytes, kTestWait), IoOutcome::Ok); }
  void ClosePeer() { peer.Close(); }
};

// One expected read, its outcome and its line; EXPECT_EQ compares both fields through the
// defaulted equality.
struct LineRead {
  IoOutcome outcome;
  std::string line;
  bool operator==(const LineRead&) const = default;
};

// gtest uses this for failure messages; only the first 20 characters and the length are shown, so
// a line of kMaxLineLength characters does not flood the output.
void PrintTo(const LineRead& read, std::ostream* out) {
  *out << OutcomeName(read.outcome) << " \"" << read.line.substr(0, 20) << "\" (" << read.line.size() << ")";
}

TEST(TcpSocketTest, ReadLineDropsTheLfAndOneCrAndRefusesOverLongLines) {
  // A line exactly at the maximum length, not counting its line end; one more character makes it
  // too long.
  const std::string longest(TcpSocket::kMaxLineLength, 'x');
  // Each case is read after the peer has closed, so a read past the last line reports
  // ClosedByPeer; "abc\r\r\n" shows that only the CR right before the LF is dropped, and in
  // "a\nb\r\nc" the unended "c" yields ClosedByPeer rather than a line.
  const struct {
    std::string sent;
    std::vector<LineRead> reads;
  } cases[] = {
      {"abc\r\n", {{IoOutcome::Ok, "abc"}, {IoOutcome::ClosedByPeer, ""}}},
      {"abc\n", {{IoOutcome::Ok, "abc"}}},
      {"abc\r\r\n", {{IoOutcome::Ok, "abc\r"}}},
      {"\r\n", {{IoOutcome::Ok, ""}}},
      {"a\nb\r\nc", {{IoOutcome::Ok, "a"}, {IoOutcome::Ok, "b"}, {IoOutcome::ClosedByPeer, ""}}},
      {longest + "\r\n", {{IoOutcome::Ok, longest}}},
      {longest + "y\n", {{IoOutcome::TooLong, ""}}},
  };
  for (const auto& c : cases) {
    // A fresh connection per case, so bytes left over from one case cannot reach the next.
    SocketPair pair;
    pair.Write(c.sent);
    pair.ClosePeer();
    for (const LineRead& expected : c.reads) {
      LineRead read{IoOutcome::Ok, ""};
      read.outcome = pair.socket.ReadLine(read.line, kTestWait);
      // Whatever a failed read left in the line is cleared, so only the outcome counts when a read
      // does not succeed.
      if (read.outcome != IoOutcome::Ok) read.line.clear();
      EXPECT_EQ(read, expected) << "sent " << c.sent.substr(0, 20);
    }
  }
}

// The peer stays open and never sends a line end, so the read must give up as soon as it holds
// more than the limit; waiting for the end would instead run into kTestWait and report a time-out.
TEST(TcpSocketTest, OverLongLineIsRefusedWithoutWaitingForItsEnd) {
  SocketPair pair;
  pair.Write(std::string(TcpSocket::kMaxLineLength + 100, 'x'));
  std::string line;
  EXPECT_EQ(pair.socket.ReadLine(line, kTestWait), IoOutcome::TooLong);
}

TEST(TcpSocketTest, LineCountAndRestShareTheBytesReceived) {
  SocketPair pair;
  // Fifteen bytes: "Hello\r\n" (7), a four-byte count (4) and "rest" (4); the length is given
  // because the const char* form would stop at the first NUL.
  pair.Write(std::string("Hello\r\n\0\0\0\2rest", 15));
  pair.ClosePeer();
  std::string line;
  std::array<uint8_t, 4> count{};
  // Starts with '>' to show that ReadToEnd appends to what the buffer already holds.
  ByteBuffer rest{'>'};
  // A single receive can take all 15 bytes, so ReadLine must keep the bytes past its line for the
  // two later reads.
  ASSERT_EQ(pair.socket.ReadLine(line, kTestWait), IoOutcome::Ok);
  ASSERT_EQ(pair.socket.ReadExact(count, kTestWait), IoOutcome::Ok);
  ASSERT_EQ(pair.socket.ReadToEnd(rest, 1000, kTestWait), IoOutcome::Ok);
  EXPECT_EQ(line, "Hello");
  EXPECT_EQ(count, (std::array<uint8_t, 4>{0, 0, 0, 2}));
  EXPECT_EQ(rest, test::Bytes(">rest"));
}

TEST(TcpSocketTest, ReadExactReportsACloseBeforeAllBytes) {
  SocketPair pair;
  pair.Write("ab");
  pair.ClosePeer();
  std::array<uint8_t, 4> bytes{};
  // Two of the four bytes arrived before the close, and that close must be reported rather than a
  // short read.
  EXPECT_EQ(pair.socket.ReadExact(bytes, kTestWait), IoOutcome::ClosedByPeer);
}

TEST(TcpSocketTest, ReadToEndTakesEveryByteWhateverTheAnswerSize) {
  // Around the first receive's room (4 KiB), which doubles after each receive it fills, and far
  // beyond the largest room (one chunk); into a new buffer, and into a reused one whose spare
  // capacity (offered to the receives whole) still holds the bytes of an earlier answer.
  for (const size_t size : {size_t{0}, size_t{48}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{12289},
                            3 * TcpSocket::kReceiveChunk + 5}) {
    for (const bool reused : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << (reused ? " reused" : " new"));
      SocketPair pair;
      std::string answer(size, '\0');
      // Letters repeat every 23 bytes, which does not divide the 4 KiB room sizes, so a chunk
      // placed at the wrong offset or received twice changes the bytes compared.
      for (size_t i = 0; i < size; ++i) answer[i] = static_cast<char>('a' + i % 23);
      // Sent from another thread, because an answer larger than the socket buffers can only be
      // sent while this thread reads.
      std::thread writer([&] {
        pair.Write(answer);
        pair.ClosePeer();
      });
      ByteBuffer bytes;
      if (reused) {
        // Filled with '#' and then emptied, so stale bytes sit in the spare room; if any of them
        // counted as received, the final comparison would show it.
        bytes.assign(size + 2 * TcpSocket::kReceiveChunk, '#');
        bytes.clear();
      }
      bytes.push_back('>');
      // The limit equals what the buffer holds in the end: the '>' plus size bytes.
      const IoOutcome outcome = pair.socket.ReadToEnd(bytes, size + 1, kTestWait);
      // Joined before the checks, so the writer never outlives pair.
      writer.join();
      EXPECT_EQ(outcome, IoOutcome::Ok);
      EXPECT_EQ(bytes, test::Bytes(">" + answer));
    }
  }
}

TEST(TcpSocketTest, ReadToEndRefusesMoreThanItsLimit) {
  SocketPair pair;
  pair.Write(std::string(100, 'z'));
  pair.ClosePeer();
  ByteBuffer bytes;
  // 100 bytes against a limit of 99: a single byte over is enough to refuse the read.
  EXPECT_EQ(pair.socket.ReadToEnd(bytes, 99, kTestWait), IoOutcome::TooLong);
}

TEST(TcpSocketTest, LastBytesArriveWholeWithTheClose) {
  // Held back until the close, they still all arrive, also when they take many segments.
  for (const size_t size : {size_t{48}, 3 * TcpSocket::kReceiveChunk + 5}) {
    SCOPED_TRACE(size);
    SocketPair pair;
    const ByteBuffer answer(size, 'q');
    std::thread writer([&] {
      // The close follows SendLast on the same thread, so the reader gets the last bytes and the
      // end of the stream together.
      EXPECT_EQ(pair.peer.SendLast(answer, kTestWait), IoOutcome::Ok);
      pair.ClosePeer();
    });
    ByteBuffer bytes;
    // The limit equals the size, so a read that reaches its limit exactly still succeeds.
    const IoOutcome outcome = pair.socket.ReadToEnd(bytes, size, kTestWait);
    writer.join();
    EXPECT_EQ(outcome, IoOutcome::Ok);
    EXPECT_EQ(bytes, answer);
  }
}

TEST(TcpSocketTest, SilentPeerEndsTheWaitWithATimeOut) {
  SocketPair pair;
  std::string line;
  ByteBuffer bytes;
  // Neither kind of read gets data from the still-open peer, so each returns after its 20 ms.
  EXPECT_EQ(pair.socket.ReadLine(line, milliseconds(20)), IoOutcome::TimedOut);
  EXPECT_EQ(pair.socket.ReadToEnd(bytes, 100, milliseconds(20)), IoOutcome::TimedOut);
  EXPECT_TRUE(IsSocketError(IoOutcome::TimedOut));
}

TEST(TcpSocketTest, ShutdownFromAnotherThreadWakesABlockedRead) {
  SocketPair pair;
  // Whether the shutdown lands before or during ReadLine, the read must end with ClosedByPeer; a
  // read that is not woken would block for the full ten minutes.
  std::thread stopper([&] { pair.socket.ShutdownBoth(); });
  std::string line;
  const IoOutcome outcome = pair.socket.ReadLine(line, std::chrono::minutes(10));
  stopper.join();
  EXPECT_EQ(outcome, IoOutcome::ClosedByPeer);
}

TEST(TcpSocketTest, ConnectToAPortWithoutListenerIsRefused) {
  TcpSocket socket;
  // FreePort gives a port nobody listens on, so the loopback connect is refused and the socket is
  // left closed.
  EXPECT_EQ(socket.Connect("127.0.0.1", test::FreePort(), kTestWait), IoOutcome::Refused);
  EXPECT_FALSE(socket.IsOpen());
}

TEST(TcpSocketTest, ConnectToAddressesResolvedBeforehand) {
  test::RawListener listener;
  const std::vector<Ipv4Address> addresses = ResolveIPv4Addresses("127.0.0.1");
  ASSERT_EQ(addresses.size(), 1u);
  TcpSocket client;
  EXPECT_EQ(client.Connect(addresses, listener.Port(), kTestWait), IoOutcome::Ok);
  EXPECT_TRUE(listener.Accept().IsOpen());
  // No addresses, as from a name that resolved to none.
  EXPECT_EQ(client.Connect(std::vector<Ipv4Address>(), listener.Port(), kTestWait), IoOutcome::HostNotFound);
  // This failing connect follows a successful one, so the closed socket shows that a failed
  // Connect also drops the earlier connection.
  EXPECT_FALSE(client.IsOpen());
}

TEST(TcpSocketTest, ConnectBoundToALocalAddressShowsThatAddressToThePeer) {
  test::RawListener listener;
  TcpSocket client;
  ASSERT_EQ(client.Connect("localhost", listener.Port(), kTestWait, "127.0.0.2"), IoOutcome::Ok);
  TcpSocket accepted = listener.Accept();
  ASSERT_TRUE(accepted.IsOpen());
  EXPECT_EQ(accepted.PeerAddress(), "127.0.0.2");
}

TEST(TcpSocketTest, ResetByThePeerIsASocketErrorAndAnOrderlyCloseIsNot) {
  // Under Wine a reset is seen as an ordinary close, so the reset case could not pass there.
  if (test::RunningUnderWine()) GTEST_SKIP() << test::kWineSeesResetAsClose;
  for (const bool reset : {true, false}) {
    test::RawListener listener;
    TcpSocket client = test::RawConnect(listener.Port());
    TcpSocket accepted = listener.Accept();
    ASSERT_TRUE(accepted.IsOpen());
    // Data is sent before the close or abort; after Close the client's ReadToEnd ends with Ok,
    // after Abort with Reset.
    ASSERT_EQ(accepted.SendAll("partial", kTestWait), IoOutcome::Ok);
    reset ? accepted.Abort() : accepted.Close();
    ByteBuffer bytes;
    const IoOutcome outcome = client.ReadToEnd(bytes, 1000, kTestWait);
    EXPECT_EQ(outcome, reset ? IoOutcome::Reset : IoOutcome::Ok);
  }
}

TEST(TcpSocketTest, SystemErrorsMapToTheirOutcomes) {
  const struct {
    int error;
    IoOutcome outcome;
  } cases[] = {
#ifdef _WIN32
      {WSAECONNREFUSED, IoOutcome::Refused}, {WSAEHOSTUNREACH, IoOutcome::Unreachable},
      {WSAENETUNREACH, IoOutcome::Unreachable}, {WSAECONNRESET, IoOutcome::Reset},
      {WSAECONNABORTED, IoOutcome::Reset},     {WSAETIMEDOUT, IoOutcome::TimedOut},
      {WSAEBADF, IoOutcome::OtherError},
#else
      {ECONNREFUSED, IoOutcome::Refused}, {EHOSTUNREACH, IoOutcome::Unreachable},
      {ENETUNREACH, IoOutcome::Unreachable}, {ECONNRESET, IoOutcome::Reset},
      {EPIPE, IoOutcome::Reset},           {ETIMEDOUT, IoOutcome::TimedOut},
      {EBADF, IoOutcome::OtherError},
#endif
  };
  // On each platform the codes for a reset, an aborted connection or a broken pipe map to Reset,
  // and the bad-descriptor code maps to OtherError.
  for (const auto& c : cases) EXPECT_EQ(OutcomeFromSocketError(c.error), c.outcome) << c.error;
}

}  // namespace
}  // namespace velkaro
