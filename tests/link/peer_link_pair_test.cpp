// Two peer links on loopback in one process, each with its own hand-stepped loop.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "link/peer_link.h"
#include "tests/link/peer_link_fixture.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/temp_dir.h"

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

// Two links A and B in one process, each stepping its own loop; Configure must run before Connect
// or any link call.
class PeerLinkPairTest : public ::testing::Test {
 protected:
  // Writes both files, A searching every searchIntervalA seconds, and creates both links.
  void Configure(const std::string& sectionsA, const std::string& sectionsB, int searchIntervalA = 1) {
    const uint16_t portA = FreePort();
    // Drawn again until it differs from A's port, since each link's remote port is the other's
    // local port.
    uint16_t portB = FreePort();
    while (portB == portA) portB = FreePort();
    TcpIpKeys keysA = LoopbackKeys(portA, portB);
    keysA.searchInterval = searchIntervalA;
    WriteWholeFile(dir_.File("a.ini"), IniText(keysA, sectionsA));
    WriteWholeFile(dir_.File("b.ini"), IniText(LoopbackKeys(portB, portA), sectionsB));
    a_ = std::make_unique<TestLink>(dir_.File("a.ini"));
    b_ = std::make_unique<TestLink>(dir_.File("b.ini"));
  }

  // Starts both, A first, and lets A's search find B.
  void Connect() {
    a_->link->Start();
    b_->link->Start();
    // A's probe in Start failed because B was not listening yet, while B's Start found A at once;
    // A connects only when its one-second search timer fires at 1000 ms.
    a_->loop.Advance(milliseconds(1000));
    ASSERT_EQ(a_->link->Mode(), LinkMode::Connected);
    ASSERT_EQ(b_->link->Mode(), LinkMode::Connected);
  }

  TempDir dir_;
  std::unique_ptr<TestLink> a_;
  std::unique_ptr<TestLink> b_;
};

TEST_F(PeerLinkPairTest, LinksSearchThenFindEachOther) {
  Configure("", "");
  a_->link->Start();
  EXPECT_EQ(a_->modes, (std::vector<LinkMode>{LinkMode::Searching}));
  EXPECT_EQ(a_->link->Error(), LinkError::ConnectError);  // B does not listen yet
  EXPECT_TRUE(a_->link->SearchTimer().Enabled());

  b_->link->Start();
  EXPECT_EQ(b_->modes, (std::vector<LinkMode>{LinkMode::Searching, LinkMode::Connected}));
  EXPECT_EQ(b_->link->Error(), LinkError::None);
  EXPECT_FALSE(b_->link->SearchTimer().Enabled());

  // With a 1 s interval the timer is due at exactly 1000 ms: 999 ms leaves A searching, the next
  // millisecond connects it.
  a_->loop.Advance(milliseconds(999));
  EXPECT_EQ(a_->link->Mode(), LinkMode::Searching);
  a_->loop.Advance(milliseconds(1));
  EXPECT_EQ(a_->modes, (std::vector<LinkMode>{LinkMode::Searching, LinkMode::Connected}));
  EXPECT_EQ(a_->link->Error(), LinkError::None);
  EXPECT_FALSE(a_->link->SearchTimer().Enabled());
}

TEST_F(PeerLinkPairTest, StartWhileConnectedReportsSearchingThenConnected) {
  Configure("", "");
  Connect();
  // Cleared first to show that a second Start reports Searching again before Connected, though the
  // peer was already found.
  a_->modes.clear();
  a_->link->Start();
  EXPECT_EQ(a_->modes, (std::vector<LinkMode>{LinkMode::Searching, LinkMode::Connected}));
}

TEST_F(PeerLinkPairTest, SearchTimerFiresEverySearchIntervalAndNeverAtZero) {
  const struct {
    int searchInterval;
    LinkMode modeAfterAnHour;
  } cases[] = {{0, LinkMode::Searching}, {-3, LinkMode::Searching}, {1, LinkMode::Connected}, {5, LinkMode::Connected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.searchInterval);
    Configure("", "", c.searchInterval);
    a_->link->Start();  // B does not listen: the probe inside Start fails
    b_->link->Start();
    a_->loop.Advance(std::chrono::hours(1));
    EXPECT_EQ(a_->link->Mode(), c.modeAfterAnHour);
    // The interval is the configured seconds times 1000, clamped at zero: -3 gives 0 ms, 5 gives
    // 5000 ms.
    EXPECT_EQ(a_->link->SearchTimer().Interval(), milliseconds(std::max(c.searchInterval, 0) * 1000));
  }
}

// One row per case: the section fetched, the extra text of both files, and the list, presence
// flags and error A must end with.
struct SectionCase {
  const char* label;
  const char* name;
  const char* sectionsA;
  const char* sectionsB;
  std::vector<std::string> list;
  bool own;
  bool peer;
  LinkError error;
};

// Lets gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.label; }

class PeerLinkSectionTest : public PeerLinkPairTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(PeerLinkSectionTest, SectionComesFromWhicheverFileDefinesIt) {
  const SectionCase& c = GetParam();
  Configure(c.sectionsA, c.sectionsB);
  b_->link->Start();  // B listens and answers A
  // Non-empty beforehand, so NeitherFile shows that a fetch finding nothing still clears the list.
  std::vector<std::string> list{"left over"};
  a_->link->Disconnect();  // Error starts from LinkError::ConnectError, so that LinkError::None shows a change

  // IniConflict shows only in Error and the flags; the return value is Fetched in every case.
  EXPECT_EQ(a_->link->GetSection(c.name, list), SectionFetch::Fetched);  // IniConflict is fetched too

  EXPECT_EQ(list, c.list);
  EXPECT_EQ(a_->link->OwnListPresent(), c.own);
  EXPECT_EQ(a_->link->PeerListPresent(), c.peer);
  EXPECT_EQ(a_->link->Error(), c.error);
}

// BothFiles keeps A's own list and reports the conflict; NeitherFile gives an empty list with the
// conflict; NameInOtherLetterCase shows that section names match regardless of letter case.
INSTANTIATE_TEST_SUITE_P(
    Sections, PeerLinkSectionTest,
    ::testing::Values(
        SectionCase{"OwnFileOnly", "Asynchronous", "[Asynchronous]\r\nA=B\r\nC=D\r\n", "", {"A=B", "C=D"}, true, false, LinkError::None},
        SectionCase{"PeerFileOnly", "Synchronous", "", "[Synchronous]\r\nP=Q\r\nR=S\r\n", {"P=Q", "R=S"}, false, true, LinkError::None},
        SectionCase{"BothFiles", "AsynchronousLoaded", "[AsynchronousLoaded]\r\nmine=1\r\n", "[AsynchronousLoaded]\r\ntheirs=2\r\n",
                    {"mine=1"}, true, true, LinkError::IniConflict},
        SectionCase{"NeitherFile", "Asynchronous", "[Synchronous]\r\nX=Y\r\n", "[Synchronous]\r\nX=Y\r\n", {}, false, false,
                    LinkError::IniConflict},
        SectionCase{"NameInOtherLetterCase", "synchronous", "", "[SYNCHRONOUS]\r\nk=v\r\n", {"k=v"}, false, true, LinkError::None}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.label); });

TEST_F(PeerLinkPairTest, ValuesAreAnsweredThroughOnValues) {
  Configure("", "");
  b_->link->Start();
  // Holds 0, 255 and a CR LF inside, so an intact arrival shows that the bytes pass through
  // unchanged and are not cut at a line end.
  const ByteBuffer frame{1, 2, 3, 0, 255, '\r', '\n', 7};
  b_->link->OnValues([&](ByteBuffer& stream) {
    EXPECT_TRUE(stream.empty());
    stream = frame;
  });
  // Pre-filled with 9, so the expected result shows that the answer is appended after the existing
  // bytes; the handler on B still starts from an empty stream.
  ByteBuffer stream{9};
  a_->link->Disconnect();

  a_->link->RequestValues(stream);

  ByteBuffer expected{9};
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(a_->link->Error(), LinkError::None);
}

TEST_F(PeerLinkPairTest, EmptyOrMissingHandlerAnswersWithNoBytes) {
  Configure("", "");
  b_->link->Start();
  for (const bool handlerSet : {true, false}) {
    // A handler that adds nothing and no handler at all both answer with an empty frame and no
    // error.
    b_->link->OnValues(handlerSet ? PeerLink::ValuesEvent([](ByteBuffer&) {}) : nullptr);
    ByteBuffer stream;
    a_->link->Disconnect();
    a_->link->RequestValues(stream);
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(a_->link->Error(), LinkError::None);
  }
}

TEST_F(PeerLinkPairTest, LargeFramesArriveWholeAgainAndAgain) {
  Configure("", "");
  b_->link->Start();
  // A 3 MiB frame with byte i set to i*7 mod 256, fetched three times so each round must arrive
  // whole and equal.
  ByteBuffer frame(3 << 20);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  b_->link->OnValues([&](ByteBuffer& stream) { stream = frame; });
  ByteBuffer stream;
  for (int round = 0; round < 3; ++round) {
    stream.clear();
    a_->link->RequestValues(stream);
    ASSERT_EQ(stream, frame) << round;
  }
}

TEST_F(PeerLinkPairTest, FailingHandlerEndsOnlyItsConnection) {
  Configure("", "");
  b_->link->Start();
  // Atomic because B's connection thread reads it while the test thread writes it.
  std::atomic<bool> fail = true;  // read on the connection thread
  b_->link->OnValues([&](ByteBuffer& stream) {
    stream.push_back(1);
    if (fail) throw std::runtime_error("frame could not be built");
  });
  ByteBuffer stream;
  a_->link->RequestValues(stream);
  // The handler threw after adding a byte, and that byte was never sent; the next request is
  // served normally.
  EXPECT_TRUE(stream.empty());  // the connection closes with nothing sent
  fail = false;
  a_->link->RequestValues(stream);
  EXPECT_EQ(stream, ByteBuffer{1});
}

TEST_F(PeerLinkPairTest, MainThreadsWaitingOnEachOthersValuesNeverDeadlock) {
  Configure("", "");
  Connect();
  // Each gateway's state lock: its main thread holds it between requests, never across one,
  // and its frame builder takes it on the connection thread.
  std::mutex stateA;
  // Each side takes its own lock only after its request has returned, while the peer's frame
  // builder takes it on the connection thread; all 100 rounds on both sides must finish with the
  // right bytes.
  std::mutex stateB;
  a_->link->OnValues([&](ByteBuffer& stream) {
    std::lock_guard lock(stateA);
    stream.assign(16, 0xa);
  });
  b_->link->OnValues([&](ByteBuffer& stream) {
    std::lock_guard lock(stateB);
    stream.assign(16, 0xb);
  });
  auto exchange = [](PeerLink& link, std::mutex& state, uint8_t peerByte, int& good) {
    for (int i = 0; i < 100; ++i) {
      ByteBuffer stream;
      link.RequestValues(stream);
      std::lock_guard lock(state);
      good += stream == ByteBuffer(16, peerByte) ? 1 : 0;
    }
  };
  int goodA = 0;
  int goodB = 0;
  // B's main thread runs on a second thread while the test thread plays A's, so both sides request
  // at the same time.
  std::thread mainOfB([&] { exchange(*b_->link, stateB, 0xa, goodB); });
  exchange(*a_->link, stateA, 0xb, goodA);
  mainOfB.join();
  EXPECT_EQ(goodA, 100);
  EXPECT_EQ(goodB, 100);
}

TEST_F(PeerLinkPairTest, StopClosesOpenConnectionsAndTheListener) {
  Configure("", "");
  b_->link->Start();
  const uint16_t port = b_->link->ListeningPort();
  ASSERT_NE(port, 0);
  TcpSocket waiting = RawConnect(port);
  std::string greeting;
  // A line read from the server shows the connection is accepted and being served before Stop.
  ASSERT_EQ(waiting.ReadLine(greeting, kTestWait), IoOutcome::Ok);

  b_->link->Stop();

  const ReadAllResult rest = ReadAll(waiting);
  // Stop ends the served connection in order: the client reads an orderly close with no further
  // bytes, after which a new connect fails and the link reports port 0.
  EXPECT_EQ(rest.outcome, IoOutcome::Ok);
  EXPECT_TRUE(rest.bytes.empty());
  EXPECT_FALSE(RawConnect(port).IsOpen());
  EXPECT_EQ(b_->link->ListeningPort(), 0);
}

}  // namespace
}  // namespace velkaro::test
