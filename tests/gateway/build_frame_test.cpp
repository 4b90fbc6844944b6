/*
 * Drives BuildFrame through the fixture's Build and checks the records and bytes it writes. The
 * tests cover when a frame is empty or only a header, the order of the kinds, which values go out
 * and when, how values become doubles, when a channel stays out and is logged, and when the master
 * ends the first-value alignment. Synchronous values go in every frame, while loaded and
 * Asynchronous ones go on a change against the recorded sent value. A loaded value also goes after
 * the re-send mark -kUnsentMarkerValue, while an Asynchronous first value after UnsentMarker is
 * only recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "link/value_frame.h"
#include "tests/gateway/frame_test_fixture.h"
#include "gateway/build_frame.h"

namespace velkaro::test {
namespace {

using std::chrono::milliseconds;

const std::string kCompletionLine = "Инициализация закончена (Переданы первые значения каналов)";

// Strips the two leading records and the closing checksum record. A frame of fewer than three
// records, such as the empty answer, has no data.
std::vector<ValueRecord> DataRecords(const std::vector<ValueRecord>& frame) {
  if (frame.size() < 3) return {};
  return {frame.begin() + 2, frame.end() - 1};
}

class BuildFrameTest : public FrameTest {};

TEST_F(BuildFrameTest, FrameWithoutDataIsFortyEightBytes) {
  using Bytes = ByteBuffer;
  // Three records, 48 bytes, as little-endian doubles each followed by a 4-byte id and 4 filler
  // bytes: GroupsReady, the uptime 1024 ms, then the checksum. The checksum covers only record 0
  // here, so with GroupsReady 1 it is the XOR of 1.0's bytes, 0xF0 ^ 0x3F = 0xCF = 207, and the
  // uptime's 0x90 and 0x40 stay out of it.
  const struct {
    int32_t groupsReady;
    Bytes groupsReadyDouble;
    Bytes checksumDouble;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0, 0, 0, 0, 0, 0xE0, 0x69, 0x40}},  // 1.0, and 207.0 = 0xF0 ^ 0x3F
  };
  const Bytes headerId{0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes uptime1024{0, 0, 0, 0, 0, 0, 0x90, 0x40};
  const Bytes checksumId{0xF1, 0xAD, 0x76, 0x00, 0, 0, 0, 0};  // 7777777 and the filler
  SetStatusFlag(state_, StatusFlag::TcpConnected, true);
  clock_.Advance(milliseconds(1024));
  for (const auto& c : cases) {
    state_.GroupsReady = c.groupsReady;
    Build();
    Bytes expected;
    for (const Bytes* part : {&c.groupsReadyDouble, &headerId, &uptime1024, &headerId, &c.checksumDouble, &checksumId})
      expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(stream_, expected) << "GroupsReady " << c.groupsReady;
  }
}

TEST_F(BuildFrameTest, AnswersEmptyWhileTheLinkIsNotInOrder) {
  const struct {
    bool connected;
    bool readError;
  } cases[] = {{false, false}, {true, true}, {false, true}};
  LoadChannels({}, {}, {"s=d"});
  for (const auto& c : cases) {
    MakeRunning();
    SetStatusFlag(state_, StatusFlag::TcpConnected, c.connected);
    SetStatusFlag(state_, StatusFlag::TcpReadError, c.readError);
    {
      MutexLock lock(state_.ExchangeLock);
      state_.AwaitFirstValues = state_.FirstValuesRead = true;
      state_.OwnUptime = 10.0;
    }
    // Filled with 0xEE first, so an empty result proves that Build cleared the stream rather than
    // appending nothing.
    stream_.assign(7, 0xEE);
    Build();
    EXPECT_TRUE(stream_.empty()) << c.connected << c.readError;
    EXPECT_TRUE(state_.FirstValuesRead) << "no completion step without a frame";
  }
  EXPECT_EQ(logFile_.CountEndingWith(kCompletionLine), 0);
}

// The OPC server refused the source item of channel 1 of each kind: the channel has no value and
// crosses neither as 0.0 nor at all, in the first frame or a later one, also after the
// Asynchronous and loaded channels were marked for sending again.
TEST_F(BuildFrameTest, AChannelWithoutAValuePutsNoRecordIn) {
  // Clearing channel 1 of each kind stands for the refused item. Channels 0 and 2 get 10 * frame +
  // index in each frame.
  LoadChannels({"a0=x", "a1=y", "a2=z"}, {"l0=x", "l1=y", "l2=z"}, {"s0=x", "s1=y", "s2=z"});
  MakeRunning();
  for (ChannelKind kind : kChannelKinds) {
    MutexLock lock(state_.ExchangeLock);
    state_.Channels(kind).ClearLocalValue(1);
  }
  const auto sentIds = [&] {
    std::vector<int32_t> ids;
    for (const ValueRecord& record : DataRecords(Build())) ids.push_back(record.id);
    return ids;
  };
  // Frame 0 only records the first Asynchronous values, and frame 1 sends them as changes (12 for
  // channel 2). Synchronous and loaded channel 2 go out in both frames.
  for (int frame = 0; frame < 2; ++frame) {
    for (ChannelKind kind : kChannelKinds)
      for (uint32_t i : {0u, 2u}) SetLocal(kind, i, Variant::I4(static_cast<int32_t>(10 * frame + i)));
    const std::vector<int32_t> ids = sentIds();
    for (ChannelKind kind : kChannelKinds) EXPECT_EQ(std::count(ids.begin(), ids.end(), RecordId(kind, 1)), 0) << frame;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), RecordId(ChannelKind::Synchronous, 2)), 1) << frame;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), RecordId(ChannelKind::AsynchronousLoaded, 2)), 1) << frame;
  }
  const std::vector<int32_t> unchanged = sentIds();
  EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), 2), 0) << "an unchanged Asynchronous value goes once";
  {
    MutexLock lock(state_.ExchangeLock);
    state_.AsynchronousLoaded.SetSentValue(1, Variant::R8(-kUnsentMarkerValue));  // the re-send window
    state_.Asynchronous.SetSentValue(1, UnsentMarker());
  }
  // Either mark would send channel 1 again if it had a value; without one, it still stays out.
  const std::vector<int32_t> again = sentIds();
  EXPECT_EQ(std::count(again.begin(), again.end(), RecordId(ChannelKind::AsynchronousLoaded, 1)), 0);
  EXPECT_EQ(std::count(again.begin(), again.end(), RecordId(ChannelKind::Asynchronous, 1)), 0);
  EXPECT_TRUE(logFile_.Lines().empty()) << "no line for a channel without a value";

  SetLocal(ChannelKind::Synchronous, 1, Variant::R8(4.5));  // the item was added at a re-creation
  const std::vector<ValueRecord> records = DataRecords(Build());
  EXPECT_NE(std::find(records.begin(), records.end(), ValueRecord{4.5, RecordId(ChannelKind::Synchronous, 1)}),
            records.end());
}

// While the lists are taken or checked nothing goes out; while the peer's are in doubt only the
// header goes out, and the master does not complete on it.
TEST_F(BuildFrameTest, FramesCarryNoValuesWhileTheListsAreInDoubt) {
  LoadChannels({"a0=x"}, {"l0=x"}, {"s0=x"});
  MakeRunning();
  for (ChannelKind kind : kChannelKinds) SetLocal(kind, 0, Variant::I4(3));
  // Taking and CheckDue leave an empty stream of 0 records. PeerTaking and AwaitPeerRequests give
  // the three header records: GroupsReady, the uptime and the checksum.
  const struct {
    const char* label;
    void (*doubt)(ListAgreement&);
    size_t records;
  } cases[] = {
      {"Taking", [](ListAgreement& lists) { lists.Taking = true; }, 0},
      {"CheckDue", [](ListAgreement& lists) { lists.CheckDue = true; }, 0},
      {"PeerTaking", [](ListAgreement& lists) { lists.PeerTaking = true; }, 3},
      {"AwaitPeerRequests", [](ListAgreement& lists) { lists.AwaitPeerRequests = true; }, 3},
  };
  for (const auto& c : cases) {
    {
      MutexLock lock(state_.ExchangeLock);
      state_.Lists = ListAgreement{};
      c.doubt(state_.Lists);
      state_.AwaitFirstValues = state_.FirstValuesRead = true;
      state_.OwnUptime = 10.0;
      // The loaded channel is marked unsent, so its value would go out if values were allowed; the
      // check below shows it was not recorded as sent.
      state_.AsynchronousLoaded.SetSentValue(0, UnsentMarker());
    }
    EXPECT_EQ(Build().size(), c.records) << c.label;
    EXPECT_TRUE(state_.FirstValuesRead) << c.label << ": no completion step without values";
    EXPECT_TRUE(state_.AsynchronousLoaded.SentIsUnsentMarker(0)) << c.label << ": nothing recorded as sent";
  }
  EXPECT_EQ(logFile_.CountEndingWith(kCompletionLine), 0);
}

TEST_F(BuildFrameTest, DataRecordsComeLoadedThenAsynchronousThenSynchronous) {
  LoadChannels({"a0=x", "a1=y"}, {"l0=x", "l1=y"}, {"s0=x", "s1=y"});
  MakeRunning();
  for (ChannelKind kind : kChannelKinds)
    for (uint32_t i = 0; i < 2; ++i) SetLocal(kind, i, Variant::I4(static_cast<int32_t>(i)));
  Build();  // records the first Asynchronous values, sends the loaded ones
  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::R8(10.5));
  SetLocal(ChannelKind::AsynchronousLoaded, 1, Variant::R8(11.5));
  SetLocal(ChannelKind::Asynchronous, 0, Variant::R8(20.5));
  SetLocal(ChannelKind::Asynchronous, 1, Variant::R8(21.5));
  clock_.Advance(milliseconds(250));
  // GroupsReady 1 becomes record 0's value 1.0, and the 250 ms on the clock becomes the uptime
  // record.
  state_.GroupsReady = 1;

  const auto frame = Build();
  // The Synchronous values 0.0 and 1.0 go again unchanged. The Asynchronous 20.5 and 21.5 go as
  // changes from 0 and 1.
  const std::vector<ValueRecord> expected{{1.0, 0},        {250.0, 0},     {10.5, 2000000}, {11.5, 2000001},
                                          {20.5, 0},       {21.5, 1},      {0.0, 1000000},  {1.0, 1000001},
                                          {frame.back().value, ChecksumRecordId}};
  EXPECT_EQ(frame, expected);
  // The frame has nine records, so the checksum covers 16 * (9 - 2) = 112 bytes. These are records
  // 0 to 6, leaving out {1.0, 1000001} and the checksum record itself.
  const auto covered = std::span<const uint8_t>(stream_).first(16 * (frame.size() - 2));
  EXPECT_EQ(frame.back().value, FrameChecksum(covered)) << "all records but the last data record";
}

TEST_F(BuildFrameTest, AsynchronousFirstValueAfterTheMarkerIsRecordedNotSent) {
  LoadChannels({"a=x"}, {}, {});
  MakeRunning();
  SetLocal(ChannelKind::Asynchronous, 0, Variant::I4(5));
  // After MakeRunning the sent value is the unsent marker, so the first value 5 is only recorded.
  EXPECT_TRUE(DataRecords(Build()).empty());
  EXPECT_TRUE(SameValue(state_.Asynchronous.SentValue(0), Variant::I4(5)));
  EXPECT_TRUE(DataRecords(Build()).empty());
  SetLocal(ChannelKind::Asynchronous, 0, Variant::I4(6));
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{6.0, 0}}));
  EXPECT_TRUE(DataRecords(Build()).empty()) << "unchanged values are not sent again";
}

TEST_F(BuildFrameTest, SynchronousValuesGoInEveryFrame) {
  LoadChannels({}, {}, {"s0=x", "s1=y"});
  MakeRunning();
  SetLocal(ChannelKind::Synchronous, 0, Variant::I2(0));
  SetLocal(ChannelKind::Synchronous, 1, Variant::R8(2.5));
  // Three frames carry the same two records, because Synchronous values do not depend on a change.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{0.0, 1000000}, {2.5, 1000001}})) << frame;
}

// A channel that has no value yet (nothing of good quality read, as after the master's first-value
// read of items the server still waits for) goes out as nothing, never as a made-up 0.0 that
// the peer would write into its item; its first value goes out as a change.
TEST_F(BuildFrameTest, AChannelWithoutAValueYetPutsNoRecordIntoAFrame) {
  // Loaded 0, Synchronous 0 and Asynchronous 0 get no value. Loaded 1 and Synchronous 1 do.
  LoadChannels({"a0=x"}, {"l0=x", "l1=y"}, {"s0=x", "s1=y"});
  MakeRunning();
  SetLocal(ChannelKind::AsynchronousLoaded, 1, Variant::R8(5.0));
  SetLocal(ChannelKind::Synchronous, 1, Variant::R8(6.0));
  for (int frame = 0; frame < 2; ++frame) {
    {
      MutexLock lock(state_.ExchangeLock);  // the master's reset: every loaded channel is offered
      for (uint32_t i = 0; i < 2; ++i) state_.AsynchronousLoaded.SetSentValue(i, UnsentMarker());
      state_.AsynchronousLoaded.SetSentValue(0, Variant::R8(-kUnsentMarkerValue));  // and a re-send mark
    }
    // Each pass resets the sent values, yet only the two channels that have values make records.
    EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{5.0, 2000001}, {6.0, 1000001}})) << frame;
  }
  EXPECT_EQ(logFile_.CountEndingWith("не является числом"), 0) << "no value is no fault of the channel";

  // The Asynchronous channel had no value when its first one would have been recorded as sent:
  // its first value, 0 as well, is a change.
  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::R8(0.0));
  SetLocal(ChannelKind::Synchronous, 0, Variant::I4(0));
  SetLocal(ChannelKind::Asynchronous, 0, Variant::I4(0));
  // Loaded 0 goes out under its re-send mark, Asynchronous 0 goes as a change from having no
  // value, and both Synchronous channels go as always.
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{0.0, 2000000}, {0.0, 0}, {0.0, 1000000}, {6.0, 1000001}}));
  EXPECT_TRUE(DataRecords(Build()).size() == 2u) << "only the Synchronous channels again";
}

TEST_F(BuildFrameTest, LoadedValuesGoOnChangeAndAgainAfterAResendMark) {
  LoadChannels({}, {"l=x"}, {});
  MakeRunning();
  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::I2(3));
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{3.0, 2000000}}));
  EXPECT_TRUE(DataRecords(Build()).empty());
  {
    MutexLock lock(state_.ExchangeLock);
    state_.AsynchronousLoaded.SetSentValue(0, Variant::R8(-kUnsentMarkerValue));
  }
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{3.0, 2000000}}));
}

TEST_F(BuildFrameTest, SendFlagsChooseTheKinds) {
  const struct {
    bool sendLoaded;
    bool sendAsyncSync;
    std::vector<ValueRecord> data;
  } cases[] = {{false, false, {}},
               {true, false, {{1.0, 2000000}}},
               {false, true, {{2.0, 1000000}}},
               {true, true, {{1.0, 2000000}, {2.0, 1000000}}}};
  for (const auto& c : cases) {
    LoadChannels({}, {"l=x"}, {"s=y"});
    SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::R8(1.0));
    SetLocal(ChannelKind::Synchronous, 0, Variant::R8(2.0));
    // MakeRunning is not called; only TcpConnected and the two flags are set. SendLoaded alone
    // lets the loaded 1.0 go, and SendAsyncSync alone lets the Synchronous 2.0 go.
    SetStatusFlag(state_, StatusFlag::TcpConnected, true);
    state_.SendLoaded = c.sendLoaded;
    state_.SendAsyncSync = c.sendAsyncSync;
    EXPECT_EQ(DataRecords(Build()), c.data) << c.sendLoaded << c.sendAsyncSync;
  }
}

TEST_F(BuildFrameTest, ValuesTravelAsDoubles) {
  // A bool true travels as -1.0, and currency is scaled down by 10000, so 12345 becomes 1.2345.
  // Text is parsed even with spaces around it.
  const struct {
    Variant value;
    double wire;
  } cases[] = {
      {Variant::Bool(true), -1.0},   {Variant::Bool(false), 0.0},     {Variant::UI2(65535), 65535.0},
      {Variant::I4(-7), -7.0},       {Variant::UI1(200), 200.0},      {Variant::R4(1.5f), 1.5},
      {Variant::Text(u" 2.5 "), 2.5}, {Variant::Currency(12345), 1.2345},
  };
  LoadChannels({}, {}, {"s=d"});
  MakeRunning();
  for (const auto& c : cases) {
    SetLocal(ChannelKind::Synchronous, 0, c.value);
    EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{c.wire, 1000000}})) << "VT " << c.value.type();
  }
}

TEST_F(BuildFrameTest, TextThatIsNoNumberStaysOutWhileTheOthersGo) {
  LoadChannels({}, {}, {"a=x", "b=y", "c=z"});
  MakeRunning();
  SetLocal(ChannelKind::Synchronous, 0, Variant::Text(u"abc"));
  SetLocal(ChannelKind::Synchronous, 1, Variant::Text(u"def"));
  SetLocal(ChannelKind::Synchronous, 2, Variant::I4(4));
  // Channels a and b hold text that is no number and stay out of every frame. c's 4 goes out each
  // time, and a and b are each logged once over the three frames.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{4.0, 1000002}})) << frame;
  EXPECT_EQ(logFile_.CountEndingWith("Значение канала a не является числом"), 1) << "one line per channel";
  EXPECT_EQ(logFile_.CountEndingWith("Значение канала b не является числом"), 1);
  // Nothing was recorded for channel a, so its sent value is still the unsent marker.
  EXPECT_TRUE(SameValue(state_.Synchronous.SentValue(0), UnsentMarker()));

  SetLocal(ChannelKind::Synchronous, 0, Variant::Text(u"12"));
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{12.0, 1000000}, {4.0, 1000002}}));
  SetLocal(ChannelKind::Synchronous, 0, Variant::Text(u"abc"));
  Build();
  EXPECT_EQ(logFile_.CountEndingWith("Значение канала a не является числом"), 2)
      << "reported again once it had gone out as a number";
}

TEST_F(BuildFrameTest, AsynchronousTextThatIsNoNumberKeepsTheLastSentValue) {
  LoadChannels({"a=x"}, {}, {});
  MakeRunning();
  SetLocal(ChannelKind::Asynchronous, 0, Variant::I4(5));
  Build();
  SetLocal(ChannelKind::Asynchronous, 0, Variant::Text(u"abc"));
  // Text that is no number leaves the recorded sent value at 5, so a later 7 is still a change.
  EXPECT_TRUE(DataRecords(Build()).empty());
  EXPECT_TRUE(SameValue(state_.Asynchronous.SentValue(0), Variant::I4(5)));
  SetLocal(ChannelKind::Asynchronous, 0, Variant::Text(u"7"));
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{7.0, 0}}));
}

TEST_F(BuildFrameTest, ChangesAreFoundByTheVariantComparisonWhateverTheKinds) {
  // From 2^53 on, doubles no longer hold every integer: 2^53 + 1 and 2^53 give the same double.
  // Even so, the variants count as different, and the record carries 2^53.
  constexpr int64_t kExact = int64_t{1} << 53;
  const struct {
    const char* name;
    Variant sent;
    Variant now;
    bool differs;
  } cases[] = {
      {"I4 1, then R8 1.0", Variant::I4(1), Variant::R8(1.0), false},
      {"R8 1.0, then I4 2", Variant::R8(1.0), Variant::I4(2), true},
      {"bool true, then I2 -1", Variant::Bool(true), Variant::I2(-1), false},
      {"I2 0, then R8 -0.0", Variant::I2(0), Variant::R8(-0.0), false},
      {"currency 1.5, then R8 1.5", Variant::Currency(15000), Variant::R8(1.5), false},
      {"R4 0.1, then R8 0.1", Variant::R4(0.1f), Variant::R8(0.1), true},
      {"text 1.5, then R8 1.5", Variant::Text(u"1.5"), Variant::R8(1.5), false},
      {"R8 1.5, then text 1.5", Variant::R8(1.5), Variant::Text(u"1.5"), false},
      {"text 1.5, then text 1.50", Variant::Text(u"1.5"), Variant::Text(u"1.50"), true},
      {"I8 2^53 + 1, then I8 2^53", Variant::I8(kExact + 1), Variant::I8(kExact), true},
      {"I8 2^53 + 1, then UI8 2^53 + 1", Variant::I8(kExact + 1), Variant::UI8(kExact + 1), false},
      {"R8 NaN, then R8 NaN", Variant::R8(std::nan("")), Variant::R8(std::nan("")), true},
  };
  // Among the cases, R4 0.1 widens to a double other than 0.1 and so differs. The texts 1.5 and
  // 1.50 differ although they are equal as numbers.
  LoadChannels({}, {"l=x"}, {});
  MakeRunning();
  for (const auto& c : cases) {
    SetLocal(ChannelKind::AsynchronousLoaded, 0, c.sent);
    Build();
    // NaN never equals itself, so the NaN case skips this check, and the same NaN counts as a
    // change again.
    if (SameValue(c.sent, c.sent)) {
      ASSERT_FALSE(state_.AsynchronousLoaded.Differs(0)) << c.name << ": recorded as sent";
    }
    SetLocal(ChannelKind::AsynchronousLoaded, 0, c.now);
    const std::vector<ValueRecord> data = DataRecords(Build());
    ASSERT_EQ(data.size(), c.differs ? 1u : 0u) << c.name;
    if (c.differs) {
      // Compared bit for bit because == fails on NaN, and the NaN case still expects a record.
      EXPECT_EQ(std::bit_cast<uint64_t>(data[0].value), std::bit_cast<uint64_t>(*c.now.toDouble())) << c.name;
    }
  }
}

TEST_F(BuildFrameTest, TextThatIsNoNumberIsReportedOnceAlsoAcrossResendMarksAndResets) {
  LoadChannels({}, {"l=x"}, {});
  MakeRunning();
  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::I4(1));
  Build();
  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::Text(u"abc"));
  // Each pass sets a different sent value after a Build that sends nothing: the re-send mark, the
  // unsent marker, then text that is no number. None of them brings a second log line.
  for (const Variant& mark : {Variant::R8(-kUnsentMarkerValue), UnsentMarker(), Variant::Text(u"xyz")}) {
    EXPECT_TRUE(DataRecords(Build()).empty());
    MutexLock lock(state_.ExchangeLock);
    state_.AsynchronousLoaded.SetSentValue(0, mark);
  }
  EXPECT_TRUE(DataRecords(Build()).empty());
  EXPECT_EQ(logFile_.CountEndingWith("Значение канала l не является числом"), 1);

  SetLocal(ChannelKind::AsynchronousLoaded, 0, Variant::I4(2));
  EXPECT_EQ(DataRecords(Build()), (std::vector<ValueRecord>{{2.0, 2000000}}));
  EXPECT_FALSE(state_.AsynchronousLoaded.Differs(0));
}

TEST_F(BuildFrameTest, MasterCompletesTheAlignmentAfterWritingAFrame) {
  // The master completes only when both alignment flags are set and its own uptime is above the
  // peer's. 10 > 5 completes, 5 = 5 and 5 < 10 do not, and either flag off stops it.
  const struct {
    bool awaitFirstValues;
    bool firstValuesRead;
    double ownUptime;
    double peerUptime;
    bool completes;
  } cases[] = {{true, true, 10.0, 5.0, true},
               {true, true, 5.0, 5.0, false},
               {true, true, 5.0, 10.0, false},
               {true, false, 10.0, 5.0, false},
               {false, true, 10.0, 5.0, false}};
  LoadChannels({}, {}, {"s=d"});
  for (const auto& c : cases) {
    TemporaryLogFile logFile;
    EventLog log(logFile.Path(), clock_);
    // Each case starts from a fresh state, so the four send and write flags begin unset and only
    // completion raises them.
    GatewayState state;
    InitialiseState(state, clock_);
    SetStatusFlag(state, StatusFlag::TcpConnected, true);
    state.AwaitFirstValues = c.awaitFirstValues;
    state.FirstValuesRead = c.firstValuesRead;
    state.OwnUptime = c.ownUptime;
    state.PeerUptime = c.peerUptime;

    BuildFrame(state, log, clock_, stream_);
    EXPECT_EQ(RecordCount(stream_), 3u) << "the completing frame still carries no values";
    EXPECT_EQ(state.AwaitFirstValues, c.completes ? false : c.awaitFirstValues);
    EXPECT_EQ(state.FirstValuesRead, c.completes ? false : c.firstValuesRead);
    // Completion raises SendAsyncSync, WriteAsyncSync, SendLoaded and WriteLoaded together.
    for (bool flag : {state.SendAsyncSync, state.WriteAsyncSync, state.SendLoaded, state.WriteLoaded})
      EXPECT_EQ(flag, c.completes);
    EXPECT_EQ(logFile.CountEndingWith(kCompletionLine), c.completes ? 1 : 0);
  }
}

TEST_F(BuildFrameTest, SendTraceLineFollowsTheSelectedChannel) {
  // Tracing selects a kind and a channel index. Synchronous channel 1 logs b=2.5, and channel 0
  // logs a=-1 for the bool true. Masking out Send, or choosing Asynchronous or None, gives no
  // line.
  const struct {
    int32_t logSignal;
    int32_t loggedSignal;
    int32_t bits;
    std::string line;  // empty: no trace line
  } cases[] = {{Code(TracedKind::Synchronous), 1, Bit(TracePoint::Send), "Send to TCP b=2.5"},
               {Code(TracedKind::Synchronous), 0, 63, "Send to TCP a=-1"},
               {Code(TracedKind::Synchronous), 1, 63 & ~Bit(TracePoint::Send), ""},
               {Code(TracedKind::Asynchronous), 1, Bit(TracePoint::Send), ""},
               {Code(TracedKind::None), 1, 63, ""}};
  LoadChannels({}, {}, {"a=x", "b=y"});
  MakeRunning();
  SetLocal(ChannelKind::Synchronous, 0, Variant::Bool(true));
  SetLocal(ChannelKind::Synchronous, 1, Variant::R8(2.5));
  for (const auto& c : cases) {
    TraceChannel(c.logSignal, c.loggedSignal, c.bits);
    // Lines are counted before each build because earlier cases leave their lines in the log.
    const auto linesBefore = logFile_.Lines().size();
    Build();
    const auto lines = logFile_.Lines();
    if (c.line.empty()) {
      EXPECT_EQ(lines.size(), linesBefore) << c.logSignal << "/" << c.loggedSignal;
    } else {
      ASSERT_EQ(lines.size(), linesBefore + 1) << c.line;
      EXPECT_TRUE(lines.back().ends_with(" " + c.line)) << lines.back();
    }
  }
}

}  // namespace
}  // namespace velkaro::test
