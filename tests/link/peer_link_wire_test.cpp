// Byte-exact exchanges between a peer link and a raw socket standing in for its peer.
#include <gtest/gtest.h>

#include <thread>

#include "link/peer_link.h"
#include "link/transfer_allowance.h"
#include "link/value_frame.h"
#include "tests/link/peer_link_fixture.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

const std::string kGreetingBytes = "Hello\r\n";
// The system's text for a port that another socket holds.
#ifdef _WIN32
const std::string kAddressInUse = std::system_category().message(WSAEADDRINUSE);
#else
const std::string kAddressInUse = "Address already in use";
#endif
const std::string kChannels = "[Asynchronous]\r\nA=B\r\nC=D\r\n[Options]\r\nNoQuery=1\r\n";

std::string Count(uint32_t count) {
  return {static_cast<char>(count >> 24), static_cast<char>(count >> 16), static_cast<char>(count >> 8),
          static_cast<char>(count)};
}

// The link under test serves on a port of its own; its peer address is 127.0.0.1, whose port is
// either a raw listener of the test or a port where nothing listens.
class PeerLinkWireTest : public ::testing::Test {
 protected:
  void Create(TcpIpKeys keys, const std::string& sections = kChannels) {
    WriteWholeFile(dir_.File("link.ini"), IniText(keys, sections));
    link_ = std::make_unique<TestLink>(dir_.File("link.ini"));
  }
  // A link listening, with nothing at its peer's port.
  void StartServing(TcpIpKeys keys) {
    Create(keys);
    link_->link->Start();
    ASSERT_NE(link_->link->ListeningPort(), 0) << link_->link->ListenFailure();
  }
  TcpIpKeys ServerKeys() { return LoopbackKeys(FreePort(), FreePort()); }

  // Runs script on one connection that fakePeer_ accepts, on a thread joined by Finish.
  // The fake peer answers one connection with script, if one comes within acceptWait. A script
  // drops the outcomes of its own reads and writes: the link under test may end the connection
  // part-way, and what the test checks is the link's side.
  void Serve(std::function<void(TcpSocket&)> script, std::chrono::milliseconds acceptWait = kTestWait) {
    peerThread_ = std::thread([this, acceptWait, script = std::move(script)] {
      TcpSocket connection = fakePeer_.Accept(acceptWait);
      if (connection.IsOpen()) script(connection);
    });
  }
  void Finish() {
    if (peerThread_.joinable()) peerThread_.join();
  }
  void TearDown() override { Finish(); }

  TempDir dir_;
  RawListener fakePeer_;
  std::thread peerThread_;
  std::unique_ptr<TestLink> link_;
};

struct ServerCase {
  const char* label;
  std::string request;
  std::string answer;  // after the greeting
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.label; }

class PeerLinkServerWireTest : public PeerLinkWireTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(PeerLinkServerWireTest, AnswersExactlyTheseBytesThenCloses) {
  StartServing(ServerKeys());
  link_->link->OnValues([](ByteBuffer& stream) { stream = Bytes(std::string("\x01\x00\xff", 3)); });
  TcpSocket client = RawConnect(link_->link->ListeningPort());
  ASSERT_EQ(client.SendAll(GetParam().request, kTestWait), IoOutcome::Ok);
  const ReadAllResult answer = ReadAll(client);
  EXPECT_EQ(answer.outcome, IoOutcome::Ok);
  EXPECT_EQ(answer.bytes, Bytes(kGreetingBytes + GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PeerLinkServerWireTest,
    ::testing::Values(ServerCase{"TwoEntrySection", "SECTION\r\nAsynchronous\r\n", Count(2) + "A=B\r\nC=D\r\n"},
                      ServerCase{"CommandAndNameInAnyCase", "section\nASYNCHRONOUS\n", Count(2) + "A=B\r\nC=D\r\n"},
                      ServerCase{"MissingSection", "SECTION\r\nSynchronous\r\n", Count(0)},
                      ServerCase{"NonChannelSection", "SECTION\r\nOptions\r\n", Count(0)},
                      ServerCase{"ConfigurationOfTheLink", "SECTION\r\nTCP/IP\r\n", Count(0)},
                      ServerCase{"Values", "VALUES\r\n", std::string("\x01\x00\xff", 3)},
                      ServerCase{"ValuesInSmallLetters", "values\r\n", std::string("\x01\x00\xff", 3)},
                      ServerCase{"ValuesWithABlank", "VALUES \r\n", ""},
                      ServerCase{"UnknownCommand", "HELLO\r\n", ""},
                      ServerCase{"OverLongCommand", std::string(16385, 'V') + "\r\n", ""},
                      // Bytes the server never reads must not reset the answer away.
                      ServerCase{"ValuesAndMoreThanAPageBeyond", "VALUES\r\n" + std::string(5000, 'x'),
                                 std::string("\x01\x00\xff", 3)},
                      ServerCase{"SectionAndAMegabyteBeyond", "SECTION\r\nAsynchronous\r\n" + std::string(1000000, 'x'),
                                 Count(2) + "A=B\r\nC=D\r\n"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.label); });

TEST_F(PeerLinkWireTest, GreetingIsTheFirstSevenBytes) {
  StartServing(ServerKeys());
  TcpSocket client = RawConnect(link_->link->ListeningPort());
  std::array<uint8_t, 7> greeting{};
  ASSERT_EQ(client.ReadExact(greeting, kTestWait), IoOutcome::Ok);
  EXPECT_EQ(ByteBuffer(greeting.begin(), greeting.end()), Bytes("\x48\x65\x6c\x6c\x6f\x0d\x0a"));
}

TEST_F(PeerLinkWireTest, ConnectionWithoutCommandIsDroppedAfterTheReadTimeout) {
  TcpIpKeys keys = ServerKeys();
  keys.readTimeout = 100;
  StartServing(keys);
  TcpSocket client = RawConnect(link_->link->ListeningPort());
  const ReadAllResult answer = ReadAll(client);  // waits up to kTestWait, far above the time-out
  EXPECT_EQ(answer.outcome, IoOutcome::Ok);
  EXPECT_EQ(answer.bytes, Bytes(kGreetingBytes));
}

TEST_F(PeerLinkWireTest, ConnectionsFromOtherAddressesAreClosedWithoutAGreeting) {
  StartServing(ServerKeys());  // the peer is 127.0.0.1
  EXPECT_TRUE(RefusedWithoutAnswer(link_->link->ListeningPort(), "127.0.0.2"));
  const ConnectionServer::Refusals refusals = link_->link->RefusedConnections();
  EXPECT_EQ(refusals.unknownPeers, 1u);
  EXPECT_EQ(refusals.lastUnknownPeer, "127.0.0.2");
}

// The refused side sees a failed exchange, not an empty answer that would pass for a healthy one.
TEST_F(PeerLinkWireTest, ALinkItsPeerRefusesSeesEachExchangeFail) {
  if (test::RunningUnderWine()) GTEST_SKIP() << test::kWineSeesResetAsClose;
  TcpIpKeys refusing = ServerKeys();
  refusing.remoteHost = "127.0.0.2";  // answers 127.0.0.2 only
  StartServing(refusing);
  const uint16_t refusingPort = link_->link->ListeningPort();
  WriteWholeFile(dir_.File("refused.ini"), IniText(LoopbackKeys(FreePort(), refusingPort), ""));
  TestLink refused(dir_.File("refused.ini"));

  EXPECT_FALSE(refused.link->Probe());
  EXPECT_EQ(refused.link->Error(), LinkError::ConnectError);
  ByteBuffer stream;
  refused.link->RequestValues(stream);
  EXPECT_TRUE(stream.empty());
  // The reset reaches the refused side while its connect is still being confirmed or at its read
  // of the answer, as the two threads happen to run: a failed connection either way.
  EXPECT_TRUE(refused.link->Error() == LinkError::ReadError || refused.link->Error() == LinkError::ConnectError)
      << static_cast<int>(refused.link->Error());
  EXPECT_EQ(link_->link->RefusedConnections().unknownPeers, 2u);
}

TEST_F(PeerLinkWireTest, AllowedPeersAreAnsweredBesidesRemoteHost) {
  TcpIpKeys keys = ServerKeys();
  keys.allowedPeers = "127.0.0.3, 127.0.0.2";
  StartServing(keys);
  for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    TcpSocket client = RawConnect(link_->link->ListeningPort(), address);
    std::string greeting;
    EXPECT_EQ(client.ReadLine(greeting, kTestWait), IoOutcome::Ok) << address;
  }
  EXPECT_EQ(link_->link->RefusedConnections().unknownPeers, 0u);
}

TEST_F(PeerLinkWireTest, ConnectionsBeyondSixteenAreClosedAtOnce) {
  StartServing(ServerKeys());
  std::vector<TcpSocket> served;
  for (size_t i = 0; i < PeerLink::kMaxConnections; ++i) {
    served.push_back(RawConnect(link_->link->ListeningPort()));
    std::string greeting;
    ASSERT_EQ(served.back().ReadLine(greeting, kTestWait), IoOutcome::Ok) << i;
  }
  EXPECT_TRUE(RefusedWithoutAnswer(link_->link->ListeningPort()));
  EXPECT_EQ(link_->link->RefusedConnections().overCapacity, 1u);
}

TEST_F(PeerLinkWireTest, PortInUseIsReportedAndRetriedAtTheNextSearch) {
  TcpListener occupant;
  const Status listened = occupant.Listen(0);
  ASSERT_TRUE(listened.ok()) << listened.message();
  const uint16_t port = occupant.Port();
  Create(LoopbackKeys(port, FreePort()));
  link_->link->Start();
  EXPECT_EQ(link_->link->ListenFailure(), "LocalPort " + std::to_string(port) + ": " + kAddressInUse);
  EXPECT_EQ(link_->modes, std::vector<LinkMode>{LinkMode::Searching});

  occupant.Close();
  link_->loop.Advance(milliseconds(1000));
  EXPECT_EQ(link_->link->ListenFailure(), "");
  EXPECT_EQ(link_->link->ListeningPort(), port);
}

struct GreetingCase {
  const char* label;
  std::string greeting;
  bool accepted;
  LinkError errorAfter;  // the link starts from LinkError::None
};

void PrintTo(const GreetingCase& c, std::ostream* out) { *out << c.label; }

class PeerLinkProbeTest : public PeerLinkWireTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(PeerLinkProbeTest, ProbeAcceptsAGreetingHoldingHello) {
  Create(LoopbackKeys(FreePort(), fakePeer_.Port()));
  Serve([&](TcpSocket& connection) { static_cast<void>(connection.SendAll(GetParam().greeting, kTestWait)); });
  EXPECT_EQ(link_->link->Probe(), GetParam().accepted);
  EXPECT_EQ(link_->link->Error(), GetParam().errorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, PeerLinkProbeTest,
    ::testing::Values(GreetingCase{"Hello", "Hello\r\n", true, LinkError::None},
                      GreetingCase{"HelloInAnyCaseAnywhere", "say hElLo now\n", true, LinkError::None},
                      GreetingCase{"LongestLine", std::string(16379, ' ') + "HELLO\r\n", true, LinkError::None},
                      GreetingCase{"Helo", "HELO\r\n", false, LinkError::None},
                      GreetingCase{"ClosedBeforeLineEnd", "Hello", false, LinkError::None},
                      GreetingCase{"OverLongLine", std::string(16380, ' ') + "HELLO\r\n", false, LinkError::ConnectError}),
    [](const ::testing::TestParamInfo<GreetingCase>& info) { return std::string(info.param.label); });

TEST_F(PeerLinkWireTest, HeloLeavesAnEarlierErrorUnchanged) {
  Create(LoopbackKeys(FreePort(), fakePeer_.Port()));
  link_->link->Disconnect();
  Serve([](TcpSocket& connection) { static_cast<void>(connection.SendAll("HELO\r\n", kTestWait)); });
  EXPECT_FALSE(link_->link->Probe());
  EXPECT_EQ(link_->link->Error(), LinkError::ConnectError);
}

TEST_F(PeerLinkWireTest, ProbeToAClosedPortKeepsSearchingWithTheTimerArmed) {
  Create(LoopbackKeys(FreePort(), FreePort()));
  link_->link->Start();
  EXPECT_EQ(link_->link->Error(), LinkError::ConnectError);
  EXPECT_EQ(link_->modes, std::vector<LinkMode>{LinkMode::Searching});
  EXPECT_TRUE(link_->link->SearchTimer().Enabled());
  EXPECT_EQ(link_->link->SearchTimer().Interval(), milliseconds(1000));
  EXPECT_TRUE(link_->loop.FireTimer(link_->link->SearchTimer()));
  EXPECT_EQ(link_->link->Mode(), LinkMode::Searching);
  EXPECT_TRUE(link_->link->SearchTimer().Enabled());
}

TEST_F(PeerLinkWireTest, SectionRequestIsTwoLinesAndItsAnswerIsReadByCount) {
  Create(LoopbackKeys(FreePort(), fakePeer_.Port()), "");
  ByteBuffer request;
  Serve([&](TcpSocket& connection) {
    static_cast<void>(connection.SendAll("Hello\r\n", kTestWait));
    std::string command, name;
    static_cast<void>(connection.ReadLine(command, kTestWait));
    static_cast<void>(connection.ReadLine(name, kTestWait));
    request = Bytes(command + "|" + name);
    static_cast<void>(connection.SendAll(Count(2) + "P=Q\nR=S\r\nnot counted\r\n", kTestWait));
  });
  std::vector<std::string> list;
  EXPECT_EQ(link_->link->GetSection("Synchronous", list), SectionFetch::Fetched);
  Finish();
  EXPECT_EQ(request, Bytes("SECTION|Synchronous"));
  EXPECT_EQ(list, (std::vector<std::string>{"P=Q", "R=S"}));
  EXPECT_EQ(link_->link->Error(), LinkError::None);
}

struct BrokenAnswerCase {
  const char* label;
  std::string greeting;
  std::string answer;  // sent once the request has been read
  bool reset;          // ends with a reset instead of an orderly close
};

void PrintTo(const BrokenAnswerCase& c, std::ostream* out) { *out << c.label; }

class PeerLinkBrokenSectionTest : public PeerLinkWireTest, public ::testing::WithParamInterface<BrokenAnswerCase> {};

// Whatever the own file holds, an answer that did not arrive whole is neither "no list" nor "a
// list": nothing is taken, and the list-origin flags keep what they were.
TEST_P(PeerLinkBrokenSectionTest, AnswerThatDoesNotArriveWholeIsABrokenFetch) {
  for (const char* section : {"Asynchronous", "Synchronous"}) {  // with and without own entries
    Create(LoopbackKeys(FreePort(), fakePeer_.Port()));
    Serve([](TcpSocket& connection) {
      std::string command, name;
      static_cast<void>(connection.SendAll(GetParam().greeting, kTestWait));
      static_cast<void>(connection.ReadLine(command, kTestWait));
      static_cast<void>(connection.ReadLine(name, kTestWait));
      static_cast<void>(connection.SendAll(GetParam().answer, kTestWait));
      if (GetParam().reset) connection.Abort();
    });
    std::vector<std::string> list{"left over"};
    EXPECT_EQ(link_->link->GetSection(section, list), SectionFetch::PeerAnswerBroken) << section;
    Finish();
    EXPECT_TRUE(list.empty()) << section;
    EXPECT_FALSE(link_->link->OwnListPresent()) << section;
    EXPECT_FALSE(link_->link->PeerListPresent()) << section;
    EXPECT_EQ(link_->link->Error(), LinkError::ConnectError) << section;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PeerLinkBrokenSectionTest,
    ::testing::Values(BrokenAnswerCase{"FewerEntriesThanCounted", "Hello\r\n", Count(5) + "P=Q\r\nR=S\r\n", false},
                      BrokenAnswerCase{"ResetAfterTheFirstEntry", "Hello\r\n", Count(2) + "P=Q\r\n", true},
                      BrokenAnswerCase{"EntryWithoutLineEnd", "Hello\r\n", Count(1) + "P=Q", false},
                      BrokenAnswerCase{"NoCount", "Hello\r\n", "", false},
                      BrokenAnswerCase{"CountBeyondTheCap", "Hello\r\n", Count((1 << 20) + 1) + "P=Q\r\n", false},
                      BrokenAnswerCase{"CountOfTwoBillion", "Hello\r\n", Count(2000000000) + "P=Q\r\n", false},
                      BrokenAnswerCase{"GreetingWithoutHello", "HELO\r\n", "", false},
                      BrokenAnswerCase{"NoGreeting", "", "", false}),
    [](const ::testing::TestParamInfo<BrokenAnswerCase>& info) { return std::string(info.param.label); });

// Channel numbers 0 to 999,999 fit each kind's id range; a longer list, from either file, is
// refused whole instead of being cut or letting its last channels alias other channels.
TEST_F(PeerLinkWireTest, ListsOfMoreThanAMillionEntriesAreRefusedFromEitherFile) {
  const auto entries = [](uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) text += "c" + std::to_string(i) + "=d\r\n";
    return text;
  };
  const struct {
    uint32_t own;
    uint32_t peer;
    SectionFetch expected;
    size_t listSize;
  } cases[] = {
      {1000000, 0, SectionFetch::Fetched, 1000000},
      {1000001, 0, SectionFetch::OwnListTooLong, 0},
      {0, 1000000, SectionFetch::Fetched, 1000000},
      {0, 1000001, SectionFetch::PeerListTooLong, 0},
  };
  // Reading and sending a million entries takes seconds on a loaded machine: the waits on both
  // sides are long enough for that, so that only the lengths decide.
  constexpr std::chrono::milliseconds kMillionWait{60000};
  TcpIpKeys keys = LoopbackKeys(0, fakePeer_.Port());
  keys.connectTimeout = keys.readTimeout = 30000;
  for (const auto& c : cases) {
    keys.localPort = FreePort();
    Create(keys, "[Synchronous]\r\n" + entries(c.own));
    const std::string answer = Count(c.peer) + entries(c.peer);
    Serve(
        [&](TcpSocket& connection) {
          std::string command, name;
          static_cast<void>(connection.SendAll("Hello\r\n", kMillionWait));
          static_cast<void>(connection.ReadLine(command, kMillionWait));
          static_cast<void>(connection.ReadLine(name, kMillionWait));
          static_cast<void>(connection.SendAll(answer, kMillionWait));
        },
        kMillionWait);
    std::vector<std::string> list;
    EXPECT_EQ(link_->link->GetSection("Synchronous", list), c.expected) << c.own << " " << c.peer;
    EXPECT_EQ(list.size(), c.listSize) << c.own << " " << c.peer;
    EXPECT_EQ(link_->link->Error(), c.expected == SectionFetch::Fetched ? LinkError::None : LinkError::IniConflict)
        << c.own << " " << c.peer;
    // An own list that is too long is refused before the peer is asked: a connection of the
    // test's own lets the fake peer's accept go.
    if (c.expected == SectionFetch::OwnListTooLong) RawConnect(fakePeer_.Port());
    Finish();
  }
}

// Each byte comes well within the read time-out, the request as a whole takes twice as long: the
// connection is cut once ReadTimeout has passed, without an answer, and counted.
TEST_F(PeerLinkWireTest, RequestTrickledPastTheReadTimeoutIsCutWithoutAnAnswer) {
  TcpIpKeys keys = ServerKeys();
  keys.readTimeout = 500;
  StartServing(keys);
  link_->link->OnValues([](ByteBuffer& stream) { stream = Bytes("answer"); });
  TcpSocket client = RawConnect(link_->link->ListeningPort());
  std::string greeting;
  ASSERT_EQ(client.ReadLine(greeting, kTestWait), IoOutcome::Ok);
  for (const char byte : std::string("VALUES\r\n")) {
    static_cast<void>(client.SendAll(std::string(1, byte), kTestWait));
    std::this_thread::sleep_for(milliseconds(150));
  }
  EXPECT_TRUE(ReadAll(client).bytes.empty());
  EXPECT_EQ(link_->link->Cuts().incoming, 1u);
  EXPECT_EQ(link_->link->Cuts().outgoing, 0u);
}

// A peer that trickles its answer a byte well within each read time-out is cut once the answer's
// allowance (ReadTimeout for a frame without channels) has passed: a read error, counted.
TEST_F(PeerLinkWireTest, ValuesAnswerTrickledPastItsAllowanceIsCutAsAReadError) {
  TcpIpKeys keys = LoopbackKeys(FreePort(), fakePeer_.Port());
  keys.readTimeout = 500;
  Create(keys);
  constexpr size_t kTrickled = 40;
  Serve([](TcpSocket& connection) {
    std::string command;
    static_cast<void>(connection.SendAll("Hello\r\n", kTestWait));
    static_cast<void>(connection.ReadLine(command, kTestWait));
    for (size_t i = 0; i < kTrickled && connection.SendAll("\x11", kTestWait) == IoOutcome::Ok; ++i)
      std::this_thread::sleep_for(milliseconds(100));
  });
  ByteBuffer stream;
  link_->link->RequestValues(stream);
  Finish();
  EXPECT_EQ(link_->link->Error(), LinkError::ReadError);
  EXPECT_LT(stream.size(), kTrickled);
  EXPECT_EQ(link_->link->Cuts().outgoing, 1u);
}

TEST(TransferAllowanceTest, TheLargestFrameGetsItsTimeAtTheSlowestLinkRate) {
  EXPECT_EQ(TransferAllowance(milliseconds(2000), FrameSize(3 * kMaxChannelsPerKind)), milliseconds(50001));
  EXPECT_EQ(TransferAllowance(milliseconds(2000), FrameSize(0)), milliseconds(2001));
  EXPECT_EQ(TransferAllowance(milliseconds(500), 0), milliseconds(500));
}

TEST_F(PeerLinkWireTest, ResetInTheMiddleOfTheValuesAnswerIsAReadError) {
  if (test::RunningUnderWine()) GTEST_SKIP() << test::kWineSeesResetAsClose;
  Create(LoopbackKeys(FreePort(), fakePeer_.Port()));
  std::string command;
  Serve([&](TcpSocket& connection) {
    static_cast<void>(connection.SendAll("Hello\r\n", kTestWait));
    static_cast<void>(connection.ReadLine(command, kTestWait));
    static_cast<void>(connection.SendAll(std::string(1000, '\x11'), kTestWait));
    connection.Abort();
  });
  ByteBuffer stream;
  link_->link->RequestValues(stream);
  Finish();
  EXPECT_EQ(command, "VALUES");
  EXPECT_EQ(link_->link->Error(), LinkError::ReadError);
}

TEST_F(PeerLinkWireTest, PeerClosingBeforeItGreetsLeavesErrorUnchanged) {
  Create(LoopbackKeys(FreePort(), fakePeer_.Port()));
  Serve([](TcpSocket& connection) { connection.Close(); });
  ByteBuffer stream;
  link_->link->RequestValues(stream);
  EXPECT_TRUE(stream.empty());
  EXPECT_EQ(link_->link->Error(), LinkError::None);
}

TEST_F(PeerLinkWireTest, PeerThatNeverGreetsEndsEachOperationWithATimeOutError) {
  TcpIpKeys keys = LoopbackKeys(FreePort(), fakePeer_.Port());  // connections queue, never accepted
  keys.readTimeout = 100;
  Create(keys, "");
  EXPECT_FALSE(link_->link->Probe());
  EXPECT_EQ(link_->link->Error(), LinkError::ConnectError);

  ByteBuffer stream;
  link_->link->RequestValues(stream);
  EXPECT_EQ(link_->link->Error(), LinkError::ReadError);

  std::vector<std::string> list;
  EXPECT_EQ(link_->link->GetSection("Asynchronous", list), SectionFetch::PeerAnswerBroken);
  EXPECT_EQ(link_->link->Error(), LinkError::ConnectError);
  EXPECT_FALSE(link_->link->PeerListPresent());
}

}  // namespace
}  // namespace velkaro::test
