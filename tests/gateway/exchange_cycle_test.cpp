// The exchange cycle of one gateway against a scripted peer: which uptimes lead to the master
// and the slave step, the master's completion, and the re-send window of the loaded channels.
#include "gateway/exchange_cycle.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/gateway/single_gateway_fixture.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kSlaveStepLine[] = "Получены первые значения загружаемых каналов";
constexpr char kCompletionLine[] = "Инициализация закончена (Переданы первые значения каналов)";

// The positions of the AsynchronousLoaded records of a frame, in frame order.
std::vector<uint32_t> LoadedPositions(const ByteBuffer& frame) {
  std::vector<uint32_t> positions;
  for (const ValueRecord& record : DataRecords(frame)) {
    const std::optional<ChannelRef> channel = ChannelOfRecordId(record.id);
    if (channel && channel->kind == ChannelKind::AsynchronousLoaded) positions.push_back(channel->position);
  }
  return positions;
}

struct StepCase {
  const char* label;
  LocalTime start;                    // the gateway's start
  std::chrono::milliseconds running;  // from the start to the exchanges
  std::optional<double> peerAhead;    // the peer's uptime minus this one's; none: the peer answers nothing
  bool masterStep;
  bool slaveStep;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.label; }

class ExchangeStepTest : public SingleGatewayTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ExchangeStepTest, StepsFollowTheStoredUptimes) {
  const StepCase& c = GetParam();
  clock.Set(c.start);
  Configure(ChannelSections(1, 2, 1), "");
  StartConnected();
  clock.Advance(c.running);
  if (c.peerAhead) peer->Answer(MakeFrame(OwnUptimeNow() + *c.peerAhead));

  host->FireExchange();  // stores the uptimes; a slave step comes here
  host->FireExchange();  // a master step comes here, from the stored uptimes
  const GatewayState& state = host->state();

  EXPECT_EQ(state.LoadedAdvised, c.masterStep);  // only the master step subscribes and notes it
  EXPECT_EQ(state.FirstValuesRead, c.masterStep || c.slaveStep);
  EXPECT_EQ(state.AwaitFirstValues, !c.slaveStep);
  EXPECT_EQ(host->Lines(kSlaveStepLine), c.slaveStep ? 1u : 0u);
  EXPECT_FALSE(host->Logged(kCompletionLine));
  if (!c.peerAhead) {
    EXPECT_EQ(state.OwnUptime, 0.0);
    EXPECT_EQ(state.PeerUptime, 0.0);
  }
}

const LocalTime kMidYear = ManualClock::DefaultStart();
const LocalTime kNewYearsEve = ManualClock::At(2025, 12, 31, 23, 59, 0);

INSTANTIATE_TEST_SUITE_P(
    Uptimes, ExchangeStepTest,
    ::testing::Values(StepCase{"NoFrameYet", kMidYear, 10min, std::nullopt, false, false},
                      StepCase{"EqualUptimes", kMidYear, 10min, 0.0, false, false},
                      StepCase{"Older", kMidYear, 10min, -1000.0, true, false},
                      StepCase{"Younger", kMidYear, 10min, 1000.0, false, true},
                      // Uptimes count steady time: New Year does not wrap them.
                      StepCase{"OlderAcrossNewYear", kNewYearsEve, 90s, -1000.0, true, false},
                      // A peer whose uptime wrapped at New Year (negative, as older versions
                      // count within the year) and one just started: no master step.
                      StepCase{"PeerUptimeWrapped", kMidYear, 1s, -5000.0, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Answers longer than the channel lists need, refused (over the 64 MiB limit) or taken, leave
// the received-frame buffer no larger than the lists need, so one such answer costs no memory
// for good; an answer of the lists' size keeps it for the next exchange.
TEST_F(SingleGatewayTest, ReceivedFrameBufferShrinksBackToWhatTheChannelCountsNeed) {
  Configure(ChannelSections(1, 1, 1), "");
  StartConnected();
  const size_t room = FrameSize(3) + TcpSocket::kReceiveChunk;
  const struct {
    const char* label;
    ByteBuffer answer;
    bool readError;
  } cases[] = {
      {"over the answer limit", ByteBuffer(size_t{70} << 20, 0x11), true},
      {"frame longer than the lists", MakeFrame(0, std::vector<ValueRecord>(100000, ValueRecord{1.0, 2999999})), false},
      {"frame of the lists' size", MakeFrame(0, {{1.0, 0}, {2.0, 1000000}, {3.0, 2000000}}), false},
  };
  for (const auto& c : cases) {
    peer->Answer(c.answer);
    Exchange();
    EXPECT_EQ(Has(host->state().StatusFlags, StatusFlag::TcpReadError), c.readError) << c.label;
    EXPECT_LE(host->gateway().Exchange().AnswerBufferCapacity(), room) << c.label;
  }
  EXPECT_GT(host->gateway().Exchange().AnswerBufferCapacity(), 0u);
}

TEST_F(SingleGatewayTest, MasterOffersEveryLoadedChannelAndCompletesOnThePeersNextRequest) {
  Configure(ChannelSections(1, 2, 1), "");
  host->Set("Local.L0", 42.5);
  host->Set("Local.L1", 17);
  host->Set("Local.A0", 4);
  host->Set("Local.S0", 3);
  StartConnected();
  clock.Advance(10min);
  peer->Answer(MakeFrame(OwnUptimeNow() - 60000));
  Exchange();
  Exchange();  // master step
  ASSERT_TRUE(host->state().FirstValuesRead);

  const ByteBuffer offer = peer->Request();

  EXPECT_EQ(DataRecords(offer), (std::vector<ValueRecord>{{42.5, 2000000}, {17, 2000001}}));
  EXPECT_EQ(host->Lines(kCompletionLine), 1u);
  EXPECT_FALSE(host->state().AwaitFirstValues);
  EXPECT_FALSE(host->state().FirstValuesRead);

  // The Asynchronous value the master holds is recorded as sent, not sent; Synchronous goes always.
  EXPECT_EQ(DataRecords(peer->Request()), (std::vector<ValueRecord>{{3, 1000000}}));
  host->Set("Local.A0", 5);
  Exchange();
  EXPECT_EQ(DataRecords(peer->Request()), (std::vector<ValueRecord>{{5, 0}, {3, 1000000}}));
  EXPECT_EQ(host->Lines(kCompletionLine), 1u);
}

// The peer never fetches the lists again, as a peer of an earlier build does: after an edit of the
// gateway's own file, taken by its periodic check, no value goes out or is taken, and one line
// says so after half a minute.
TEST_F(SingleGatewayTest, ListsEditedUnderAPeerThatNeverFetchesThemAgainHoldEveryValue) {
  Configure(ChannelSections(1, 1, 1), "");
  host->Set("Local.S0", 3);
  StartConnected();
  EndTheAlignmentAsTheSlave();
  Exchange();
  ASSERT_FALSE(DataRecords(peer->Request()).empty());

  hostSpec.channelSections = ChannelSections(2, 1, 1);
  host->WriteConfig(hostSpec);
  clock.Advance(ChannelLists::kOwnFileCheckInterval);
  Exchange();
  Exchange();  // the difference read a second time counts

  EXPECT_EQ(host->Lines("Изменён список каналов в секции Asynchronous"), 1u);
  EXPECT_EQ(host->Lines("Изменён список каналов в секции Synchronous"), 0u);
  EXPECT_EQ(host->state().Asynchronous.Count, 2u);
  EXPECT_LT(OwnUptimeNow(), 1000.0) << "the run restarted";
  EXPECT_EQ(peer->Request().size(), 3 * kValueRecordSize) << "no value goes out";
  peer->Answer(MakeFrame(OwnUptimeNow() + 900000, {{7, 0}, {8, 1000000}}));
  Exchange();
  EXPECT_EQ(host->state().Asynchronous.IncomingTable[0].Changed, 0) << "no value is taken";
  EXPECT_EQ(host->state().Synchronous.IncomingTable[0].Changed, 0);

  const std::string line = "Обмен значениями приостановлен: хост 127.0.0.1 не загрузил изменённые списки каналов";
  EXPECT_EQ(host->Lines(line), 0u);
  clock.Advance(ChannelLists::kAwaitedFetchReported);
  Exchange();
  Exchange();
  EXPECT_EQ(host->Lines(line), 1u);
  EXPECT_EQ(peer->Request().size(), 3 * kValueRecordSize);
}

// The younger instance sends none of the loaded values it held before its slave step: the first
// notification of the subscription that step makes is recorded as sent, and when the step cannot
// subscribe again (re-armed after a failed exchange, the old subscription still delivering) the
// values at hand are. Later changes go out as usual.
TEST_F(SingleGatewayTest, SlaveSendsOnlyLoadedChangesMadeAfterItsSlaveStep) {
  Configure(ChannelSections(1, 2, 1), "");
  host->Set("Local.L0", 5);
  host->Set("Local.L1", 6);
  host->Set("Local.S0", 0);
  StartConnected();
  const auto olderPeer = [this] { return MakeFrame(OwnUptimeNow() + 3600000); };
  peer->Answer(olderPeer());
  Exchange();  // slave step: subscribes
  ASSERT_EQ(host->Lines(kSlaveStepLine), 1u);
  EXPECT_TRUE(LoadedPositions(peer->Request()).empty());  // the subscription has reported nothing yet
  Exchange();                                              // its first notification: 5 and 6
  EXPECT_TRUE(LoadedPositions(peer->Request()).empty());
  host->Set("Local.L0", 7);
  Exchange();
  EXPECT_EQ(DataRecords(peer->Request()), (std::vector<ValueRecord>{{7, 2000000}, {0, 1000000}}));

  ByteBuffer broken = olderPeer();
  const ValueRecord checksum = RecordAt(broken, RecordCount(broken) - 1);
  broken.resize(broken.size() - kValueRecordSize);
  AppendRecord(broken, {checksum.value + 1, ChecksumRecordId});
  peer->Answer(broken);
  Exchange();  // a wrong checksum re-arms the alignment
  ASSERT_TRUE(host->state().AwaitFirstValues);
  host->Set("Local.L1", 8);  // changed while the exchange was failing
  Exchange();
  peer->Answer(olderPeer());
  Exchange();  // slave step again; the loaded group is still subscribed, so subscribing fails
  ASSERT_EQ(host->Lines(kSlaveStepLine), 2u);
  ASSERT_EQ(host->Lines("Failed to set up advise callback"), 1u);
  EXPECT_TRUE(LoadedPositions(peer->Request()).empty());
  host->Set("Local.L1", 9);
  Exchange();
  EXPECT_EQ(LoadedPositions(peer->Request()), std::vector<uint32_t>{1});
}

struct ResendCase {
  const char* label;
  size_t loaded;
  uint32_t addSendPercent;
  uint32_t batch;
  size_t passTicks;  // ticks of one full pass, the wrapping tick included; 0: never re-sent
};

void PrintTo(const ResendCase& c, std::ostream* out) { *out << c.label; }

class ResendWindowTest : public SingleGatewayTest, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ResendWindowTest, LoadedChannelsAreResentInPassesOfBatches) {
  const ResendCase& c = GetParam();
  Configure(ChannelSections(1, c.loaded, 1), "", "AddSendPercent=" + std::to_string(c.addSendPercent) + "\r\n");
  // Items never written have no good value: only channels with one are re-sent.
  for (size_t i = 0; i < c.loaded; ++i) host->Set("Local.L" + std::to_string(i), static_cast<double>(i));
  StartConnected();
  ASSERT_EQ(host->state().ResendBatch, c.batch);
  peer->Answer(MakeFrame(OwnUptimeNow() + 3600000));  // an older peer: the slave step opens every kind
  Exchange();
  ASSERT_FALSE(host->state().AwaitFirstValues);
  // The loaded values this host read before its slave step are its baseline, never sent.
  ASSERT_TRUE(LoadedPositions(peer->Request()).empty());

  // Two passes show two wrapping ticks; without a batch, longer than a pass at the smallest batch.
  const size_t ticks = c.passTicks > 0 ? 2 * c.passTicks : c.loaded + 1;
  std::vector<std::vector<uint32_t>> perTick;
  for (size_t tick = 0; tick < ticks; ++tick) {
    Exchange();
    perTick.push_back(LoadedPositions(peer->Request()));
  }

  if (c.passTicks == 0) {
    for (const auto& positions : perTick) EXPECT_TRUE(positions.empty());
    return;
  }
  std::vector<size_t> wrapTicks;
  for (size_t tick = 0; tick < perTick.size(); ++tick) {
    if (perTick[tick].empty())
      wrapTicks.push_back(tick);
    else
      EXPECT_EQ(perTick[tick].size(), c.batch) << "tick " << tick;
  }
  ASSERT_GE(wrapTicks.size(), 2u);
  for (size_t w = 1; w < wrapTicks.size(); ++w) {
    EXPECT_EQ(wrapTicks[w] - wrapTicks[w - 1], c.passTicks);
    std::vector<uint32_t> pass;
    for (size_t tick = wrapTicks[w - 1] + 1; tick < wrapTicks[w]; ++tick)
      pass.insert(pass.end(), perTick[tick].begin(), perTick[tick].end());
    std::vector<uint32_t> everyChannel(c.loaded);
    for (uint32_t i = 0; i < c.loaded; ++i) everyChannel[i] = i;
    EXPECT_EQ(pass, everyChannel);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ResendWindowTest,
                         ::testing::Values(ResendCase{"Loaded250At1Percent", 250, 1, 2, 126},
                                           ResendCase{"Loaded300At10Percent", 300, 10, 30, 11},
                                           ResendCase{"Loaded99At1Percent", 99, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velkaro::test
