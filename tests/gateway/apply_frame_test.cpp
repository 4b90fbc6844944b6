/*
 * Feeds hand-made and peer-built frames to ApplyFrame and checks what lands in the incoming
 * tables, the uptimes, the status flags and the log. A frame is a run of 16-byte records, each a
 * double and an id: record 0 and the uptime record 1 lead, data records follow, and a checksum
 * record ends it. The checksum covers every record but the last two, so the last data record is
 * unprotected, and a mismatch rejects the whole frame. Ids 2000000 and up go to loaded channels, 0
 * and up to Asynchronous ones, and 1000000 and up to Synchronous ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/value_frame.h"
#include "tests/gateway/frame_test_fixture.h"
#include "gateway/build_frame.h"
#include "gateway/apply_frame.h"

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

const std::string kChecksumLine = "Ошибка получения данных по TCP/IP (ошибка в контр.сумме)";

class ApplyFrameTest : public FrameTest {
 protected:
  // Two channels of each kind, running, with 5000 ms on the clock. An accepted frame sets
  // OwnUptime to that 5000.0, which the alignment cases compare with the peer's uptime.
  ApplyFrameTest() {
    LoadChannels({"a0=x0", "a1=x1"}, {"l0=y0", "l1=y1"}, {"s0=z0", "s1=z1"});
    MakeRunning();
    clock_.Advance(milliseconds(5000));
  }

  bool Apply(const ByteBuffer& stream) { return ApplyFrame(state_, log_, clock_, stream); }

  const IncomingEntry& Incoming(ChannelKind kind, uint32_t position) {
    return state_.Channels(kind).IncomingTable.at(position);
  }

  // Positions that received a value, as record ids.
  std::vector<int32_t> ChangedIds() {
    std::vector<int32_t> ids;
    // Listed loaded first, then Asynchronous, then Synchronous, so the expected vectors follow
    // this order and not the order of records in the frame.
    for (ChannelKind kind : {ChannelKind::AsynchronousLoaded, ChannelKind::Asynchronous, ChannelKind::Synchronous})
      for (uint32_t i = 0; i < state_.Channels(kind).Count; ++i)
        if (Incoming(kind, i).Changed) ids.push_back(RecordId(kind, i));
    return ids;
  }

  bool ReadError() const { return Has(state_.StatusFlags, StatusFlag::TcpReadError); }
};

TEST_F(ApplyFrameTest, AcceptedFrameFillsTheIncomingTablesAndUptimes) {
  const auto frame = SealedFrame(1.0, 1234.0, {{7.5, 2000001}, {-1.0, 1}, {3.0, 1000000}});
  EXPECT_TRUE(Apply(frame));
  EXPECT_EQ(ChangedIds(), (std::vector<int32_t>{2000001, 1, 1000000}));
  EXPECT_EQ(Incoming(ChannelKind::AsynchronousLoaded, 1).Value, 7.5);
  EXPECT_EQ(Incoming(ChannelKind::Asynchronous, 1).Value, -1.0);
  EXPECT_EQ(Incoming(ChannelKind::Synchronous, 0).Value, 3.0);
  EXPECT_EQ(state_.OwnUptime, 5000.0);
  EXPECT_EQ(state_.PeerUptime, 1234.0);
  EXPECT_TRUE(state_.WriteLoaded);
  EXPECT_TRUE(logFile_.Lines().empty());
}

TEST_F(ApplyFrameTest, EmptyAnswerClearsTheReadErrorAndTakesNothing) {
  // Both 0 and 15 bytes hold less than one 16-byte record, so they count as an empty answer and
  // not as a broken frame.
  for (std::size_t bytes : {0u, 15u}) {
    SetStatusFlag(state_, StatusFlag::TcpReadError, true);
    EXPECT_FALSE(Apply(ByteBuffer(bytes))) << bytes;
    EXPECT_FALSE(ReadError()) << bytes;
  }
  EXPECT_TRUE(ChangedIds().empty());
  EXPECT_EQ(state_.PeerUptime, 0.0);
  EXPECT_TRUE(logFile_.Lines().empty());
}

TEST_F(ApplyFrameTest, OneOrTwoRecordsAreAReadError) {
  // 16 bytes are one record, and 40 bytes are two whole ones with 8 bytes left over. Both fall
  // short of the three records of the smallest frame, and the log line gives the count.
  const struct {
    std::size_t bytes;
    std::string line;
  } cases[] = {{16, "Ошибка получения данных по TCP/IP(1 значений)"},
               {40, "Ошибка получения данных по TCP/IP(2 значений)"}};
  for (const auto& c : cases) {
    // Cleared first, so the check below shows that the rejection set it again.
    state_.AwaitFirstValues = false;
    EXPECT_FALSE(Apply(ByteBuffer(c.bytes)));
    EXPECT_TRUE(ReadError());
    EXPECT_TRUE(state_.AwaitFirstValues) << "a rejected frame re-arms the alignment";
    EXPECT_EQ(logFile_.CountEndingWith(c.line), 1) << c.bytes;
  }
}

TEST_F(ApplyFrameTest, WrongChecksumRejectsTheFrameAndKeepsTheUptimes) {
  auto frame = SealedFrame(1.0, 1234.0, {{7.5, 0}, {8.5, 1}});
  frame[3] ^= 0x01;  // inside record 0, which the checksum covers
  EXPECT_FALSE(Apply(frame));
  EXPECT_TRUE(ReadError());
  EXPECT_EQ(logFile_.CountEndingWith(kChecksumLine), 1);
  // OwnUptime stays 0.0 although the clock reads 5000 ms, because a rejected frame takes neither
  // uptime.
  EXPECT_EQ(state_.OwnUptime, 0.0);
  EXPECT_EQ(state_.PeerUptime, 0.0);
  EXPECT_TRUE(ChangedIds().empty());
}

TEST_F(ApplyFrameTest, TheOnlyDataRecordIsUnprotected) {
  // Four records: the header, the uptime, the data record 4.0 and the checksum. The checksum
  // covers 16 * (4 - 2) = 32 bytes, which are records 0 and 1.
  const auto frame = SealedFrame(1.0, 1234.0, {{4.0, 0}});
  auto tampered = frame;
  tampered[2 * 16 + 6] ^= 0x10;  // the data record's value: 4.0 becomes 2.0
  EXPECT_TRUE(Apply(tampered));
  EXPECT_EQ(Incoming(ChannelKind::Asynchronous, 0).Value, 2.0);

  tampered = frame;
  tampered[1 * 16 + 6] ^= 0x10;  // the uptime record is covered
  EXPECT_FALSE(Apply(tampered));
  EXPECT_EQ(logFile_.CountEndingWith(kChecksumLine), 1);
}

TEST_F(ApplyFrameTest, FrameWithoutChecksumRecordExpectsZero) {
  // Records 0 and 1 are covered; equal records XOR to 0.
  const auto passing = EncodeRecords({{1.0, 0}, {1.0, 0}, {4.0, 0}, {5.0, 1}});
  EXPECT_TRUE(Apply(passing));
  EXPECT_EQ(ChangedIds(), (std::vector<int32_t>{0})) << "the last record is never data";

  // 1.0 and 2.0 differ in their top bytes, so records 0 and 1 no longer XOR to 0.
  const auto failing = EncodeRecords({{1.0, 0}, {2.0, 0}, {4.0, 0}, {5.0, 1}});
  EXPECT_FALSE(Apply(failing));
  EXPECT_EQ(logFile_.CountEndingWith(kChecksumLine), 1);
}

TEST_F(ApplyFrameTest, TheLastChecksumRecordCounts) {
  const auto header = EncodeRecords({{1.0, 0}, {1234.0, 0}});
  const double headerChecksum = FrameChecksum(header);                                   // frames of 4 records
  const double recordZeroChecksum = FrameChecksum(std::span(header).first(16));  // frames of 3 records
  // A checksum record inside the frame, a data record last: the inner one gives the expected value.
  EXPECT_TRUE(Apply(EncodeRecords({{1.0, 0}, {1234.0, 0}, {headerChecksum, ChecksumRecordId}, {9.0, 0}})));
  // 9.0 for channel 0 is the last record, which is not applied even though the frame passes.
  EXPECT_TRUE(ChangedIds().empty());
  // Two checksum records: only the last one is looked at.
  EXPECT_FALSE(Apply(EncodeRecords({{1.0, 0}, {1234.0, 0}, {headerChecksum, ChecksumRecordId},
                                    {headerChecksum + 1.0, ChecksumRecordId}})));
  // The value is rounded to the nearest whole number.
  EXPECT_TRUE(Apply(EncodeRecords({{1.0, 0}, {1234.0, 0}, {recordZeroChecksum + 0.4, ChecksumRecordId}})));
  // 0.6 rounds to one above the checksum, so this frame fails.
  EXPECT_FALSE(Apply(EncodeRecords({{1.0, 0}, {1234.0, 0}, {recordZeroChecksum + 0.6, ChecksumRecordId}})));
}

TEST_F(ApplyFrameTest, RecordsOutsideTheTablesAreIgnored) {
  // Only {8.0, 1} lands. -5, 3000000 and 2147483647 fit no kind, and index 2 lies past every
  // two-channel table. The inner checksum-id record is not applied, and the last data record is
  // taken even though it is unchecked.
  const auto frame = SealedFrame(1.0, 1234.0,
                                 {{1.0, -5},
                                  {2.0, 3000000},
                                  {3.0, 2},  // Asynchronous has two channels
                                  {4.0, 1000002},
                                  {5.0, 2000002},
                                  {6.0, 2147483647},
                                  {7.0, ChecksumRecordId},
                                  {8.0, 1}});
  EXPECT_TRUE(Apply(frame));
  EXPECT_EQ(ChangedIds(), (std::vector<int32_t>{1}));
  EXPECT_EQ(state_.Asynchronous.IncomingTable.size(), 2u);
}

// Own uptime is 5000 ms. While aligning, the younger instance takes only loaded values; the
// older one takes none until it has offered its own, so a peer's stale loaded values cannot
// overwrite the state it holds.
// The other kinds are taken while aligning too, to wait there until the alignment ends: the peer
// counts them as sent.
TEST_F(ApplyFrameTest, WhileAligningOnlyTheYoungerTakesLoadedValues) {
  // Own uptime is 5000. A peer at 9000 makes this side the younger, so it also takes 2000000. A
  // peer at 1234 makes it the older, so only 0 and 1000000 are taken.
  const struct {
    bool awaitFirstValues;
    double peerUptime;
    std::vector<int32_t> taken;
  } cases[] = {
      {true, 9000.0, {2000000, 0, 1000000}},
      {true, 1234.0, {0, 1000000}},
      {false, 1234.0, {2000000, 0, 1000000}},
      {false, 9000.0, {2000000, 0, 1000000}},
  };
  for (const auto& c : cases) {
    LoadChannels({"a0=x0"}, {"l0=y0"}, {"s0=z0"});
    state_.Lists = ListAgreement{};  // each case a peer of its own, not one whose uptime jumps
    state_.AwaitFirstValues = c.awaitFirstValues;
    EXPECT_TRUE(Apply(SealedFrame(1.0, c.peerUptime, {{1.0, 0}, {2.0, 1000000}, {3.0, 2000000}})));
    EXPECT_EQ(ChangedIds(), c.taken) << c.awaitFirstValues << " " << c.peerUptime;
  }
}

TEST_F(ApplyFrameTest, NoQueryTakesTheUptimesButNoValues) {
  // WriteLoaded is cleared first, so the check below shows that NoQuery does not raise it.
  state_.settings.NoQuery = true;
  state_.WriteLoaded = false;
  SetStatusFlag(state_, StatusFlag::TcpReadError, true);
  EXPECT_FALSE(Apply(SealedFrame(1.0, 1234.0, {{1.0, 0}, {3.0, 2000000}})));
  EXPECT_FALSE(ReadError());
  EXPECT_EQ(state_.OwnUptime, 5000.0);
  EXPECT_EQ(state_.PeerUptime, 1234.0);
  EXPECT_FALSE(state_.WriteLoaded);
  EXPECT_TRUE(ChangedIds().empty());
}

TEST_F(ApplyFrameTest, ALaterRecordForTheSameChannelWins) {
  // Both records name Asynchronous channel 0, and the table keeps the second value.
  EXPECT_TRUE(Apply(SealedFrame(1.0, 1234.0, {{1.0, 0}, {2.0, 0}})));
  EXPECT_EQ(Incoming(ChannelKind::Asynchronous, 0).Value, 2.0);
}

TEST_F(ApplyFrameTest, ReceiveTraceLineNamesTheDestinationItem) {
  LoadChannels({}, {"A=X", "a=Y"}, {});
  // The trace selects loaded channel 1 in the first case and channel 0 in the second. Masking
  // Received out of 63 gives no line.
  const struct {
    int32_t loggedSignal;
    int32_t bits;
    std::string line;  // empty: no trace line
  } cases[] = {{1, Bit(TracePoint::Received), "Received from TCP X=7.5"},  // "a" is "A" and takes its destination
               {0, 63, "Received from TCP X=6"},
               {1, 63 & ~Bit(TracePoint::Received), ""}};
  for (const auto& c : cases) {
    TraceChannel(Code(TracedKind::AsynchronousLoaded), c.loggedSignal, c.bits);
    const auto linesBefore = logFile_.Lines().size();
    // 6.0 goes to loaded channel 0 and 7.5 to channel 1, so the traced index decides which value
    // the line shows.
    EXPECT_TRUE(Apply(SealedFrame(1.0, 1234.0, {{6.0, 2000000}, {7.5, 2000001}})));
    const auto lines = logFile_.Lines();
    if (c.line.empty()) {
      EXPECT_EQ(lines.size(), linesBefore);
    } else {
      ASSERT_EQ(lines.size(), linesBefore + 1) << c.line;
      EXPECT_TRUE(lines.back().ends_with(" " + c.line)) << lines.back();
    }
  }
}

TEST_F(ApplyFrameTest, FrameBuiltByThePeerArrivesWhole) {
  // A second gateway state with its own clock and log builds the frame, so the round trip tests
  // BuildFrame's encoding as ApplyFrame reads it.
  ManualClock peerClock;
  TemporaryLogFile peerLogFile;
  EventLog peerLog(peerLogFile.Path(), peerClock);
  GatewayState peer;
  InitialiseState(peer, peerClock);
  // Each channel set gets two entries, named by its section plus 0 and 1.
  EXPECT_TRUE(LoadChannelSets(peer, [](const std::string& section, std::vector<std::string>& list) {
    list = {std::string(section) + "0=d0", std::string(section) + "1=d1"};
    return true;
  }));
  SetStatusFlag(peer, StatusFlag::TcpConnected, true);
  peer.SendLoaded = peer.SendAsyncSync = true;
  peer.Asynchronous.SetSentValue(1, Variant::R8(0.0));  // sent before: changes go out
  peer.Asynchronous.SetLocalValue(1, Variant::Bool(true));
  // The peer's Asynchronous channel 0 gets no value, so id 0 is missing below. Loaded 1 at 0.0
  // still goes, and bool true arrives as -1.0.
  peer.AsynchronousLoaded.SetLocalValue(0, Variant::I4(42));
  peer.AsynchronousLoaded.SetLocalValue(1, Variant::R8(0.0));
  peer.Synchronous.SetLocalValue(0, Variant::I2(7));
  peer.Synchronous.SetLocalValue(1, Variant::Text(u"-3.25"));
  // 777 ms on the peer's clock becomes PeerUptime here.
  peerClock.Advance(milliseconds(777));

  ByteBuffer frame;
  BuildFrame(peer, peerLog, peerClock, frame);
  EXPECT_TRUE(Apply(frame));
  EXPECT_EQ(state_.PeerUptime, 777.0);
  EXPECT_EQ(ChangedIds(), (std::vector<int32_t>{2000000, 2000001, 1, 1000000, 1000001}));
  EXPECT_EQ(Incoming(ChannelKind::AsynchronousLoaded, 0).Value, 42.0);
  EXPECT_EQ(Incoming(ChannelKind::AsynchronousLoaded, 1).Value, 0.0);
  EXPECT_EQ(Incoming(ChannelKind::Asynchronous, 1).Value, -1.0);
  EXPECT_EQ(Incoming(ChannelKind::Synchronous, 0).Value, 7.0);
  EXPECT_EQ(Incoming(ChannelKind::Synchronous, 1).Value, -3.25);
}

}  // namespace
}  // namespace velkaro::test
