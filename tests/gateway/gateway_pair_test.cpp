// Two gateways in one process, each with its own loop, OPC server and configuration file, joined
// by their real peer links on loopback and driven tick by tick over one hand-moved clock: the
// master/slave alignment, the mirroring of every channel kind, and the re-alignment after a
// failed exchange or a lost OPC server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/gateway/gateway_test_host.h"
#include "tests/gateway/scripted_peer.h"
#include "tests/support/raw_tcp.h"
#include "gateway/build_frame.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kSlaveStepLine[] = "Получены первые значения загружаемых каналов";
constexpr char kCompletionLine[] = "Инициализация закончена (Переданы первые значения каналов)";
constexpr char kChecksumLine[] = "Ошибка получения данных по TCP/IP (ошибка в контр.сумме)";

struct ClientWrite {
  std::string item;
  double value;

  bool operator==(const ClientWrite&) const = default;
};

void PrintTo(const ClientWrite& write, std::ostream* out) { *out << write.item << "=" << write.value; }

// Host A holds the channel lists and starts ten seconds before host B, so A is the older one.
// Every channel i of a kind reads Local.<tag>i and writes the peer's value into Remote.<tag>i.
class GatewayPairTest : public ::testing::Test {
 protected:
  void StartPair(const std::string& optionsOfB = {}, const std::string& sectionsOfA = ChannelSections(2, 2, 1)) {
    const uint16_t portA = FreePort();
    uint16_t portB = FreePort();
    while (portB == portA) portB = FreePort();
    specA = HostSpec{"HostA", portA, portB, "", sectionsOfA};
    specB = HostSpec{"HostB", portB, portA, optionsOfB, ""};
    a = std::make_unique<GatewayHost>(clock, dir, specA);
    b = std::make_unique<GatewayHost>(clock, dir, specB);
    RecordWrites(*a, writesToA);
    RecordWrites(*b, writesToB);
    a->Set("Local.L0", 42.5);
    a->Set("Local.L1", 17);
    a->Set("Local.A0", 1);
    a->Set("Local.S0", 3);
    b->Set("Remote.L0", -1);  // B's stale copies of A's loaded values
    b->Set("Remote.L1", -1);
    b->Set("Local.L0", 5.5);
    b->Set("Local.A0", 11);
    b->Set("Local.S0", 13);

    a->gateway().Start();
    ASSERT_EQ(a->gateway().Link().Mode(), LinkMode::Searching);  // B does not listen yet
    clock.Advance(10s);
    b->gateway().Start();
    ASSERT_EQ(b->gateway().Link().Mode(), LinkMode::Connected);
    ASSERT_TRUE(a->loop.FireTimer(a->gateway().Link().SearchTimer()));
    ASSERT_EQ(a->gateway().Link().Mode(), LinkMode::Connected);
    for (GatewayHost* host : {a.get(), b.get()}) {
      ASSERT_TRUE(host->state().GroupsCreated);
      ASSERT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpConnected));
    }
  }

  // One exchange tick of host, 100 ms after the previous tick of either host.
  void Tick(GatewayHost& host) {
    clock.Advance(100ms);
    a->DeliverChanges();
    b->DeliverChanges();
    host.FireExchange();
  }

  // One exchange tick of A in which only A's own notifications are delivered: what B's server
  // reported meanwhile is still on its way when A asks B for values.
  void TickAWithoutDeliveringB() {
    clock.Advance(100ms);
    a->DeliverChanges();
    a->FireExchange();
  }

  // Ticks of A and B in turn.
  void Rounds(int count) {
    for (int i = 0; i < count; ++i) {
      Tick(*a);
      Tick(*b);
    }
  }

  // The normal course after a start: A learns the uptimes, B takes the slave step, A the master
  // step, and A completes when B next asks.
  void Align() {
    Tick(*a);
    Tick(*b);
    Tick(*a);
    Tick(*b);
    ASSERT_FALSE(a->state().AwaitFirstValues);
    ASSERT_FALSE(b->state().AwaitFirstValues);
  }

  // Makes host's peer link answer the next VALUES with a frame whose checksum is wrong, then
  // lets the frame builder answer again once restore runs.
  static void AnswerWithBadChecksum(GatewayHost& host) {
    host.gateway().Link().OnValues([](ByteBuffer& stream) {
      stream = MakeFrame(1000);
      const ValueRecord checksum = RecordAt(stream, RecordCount(stream) - 1);
      stream.resize(stream.size() - kValueRecordSize);
      AppendRecord(stream, {checksum.value + 1, ChecksumRecordId});
    });
  }
  void RestoreFrameBuilder(GatewayHost& host) {
    GatewayHost* owner = &host;
    host.gateway().Link().OnValues([this, owner](ByteBuffer& stream) {
      BuildFrame(owner->state(), owner->gateway().Log(), clock, stream);
    });
  }

  std::vector<ClientWrite> WritesOf(const std::vector<ClientWrite>& writes, const std::string& item) const {
    std::vector<ClientWrite> found;
    for (const ClientWrite& write : writes)
      if (write.item == item) found.push_back(write);
    return found;
  }

  TempDir dir;
  ManualClock clock;
  HostSpec specA;
  HostSpec specB;
  std::vector<ClientWrite> writesToA;  // the values each gateway wrote into its destination items
  std::vector<ClientWrite> writesToB;
  std::unique_ptr<GatewayHost> a;
  std::unique_ptr<GatewayHost> b;

 private:
  static void RecordWrites(GatewayHost& host, std::vector<ClientWrite>& writes) {
    host.engine->AddWatcher([&writes](const opcsim::SimChange& change) {
      if (change.cause == opcsim::SimChangeCause::ClientWrite && change.itemId.starts_with("Remote."))
        writes.push_back({change.itemId, change.value.toDouble().value_or(-999)});
    });
  }
};

TEST_F(GatewayPairTest, OlderTakesTheMasterStepAndYoungerTakesItsLoadedValuesFirst) {
  StartPair();

  Tick(*a);  // A learns the uptimes from B's first frame
  EXPECT_GT(a->state().OwnUptime, a->state().PeerUptime);
  EXPECT_FALSE(a->state().FirstValuesRead);

  Tick(*b);  // B's first accepted frame: the slave step, though the frame carries no values yet
  EXPECT_EQ(b->Lines(kSlaveStepLine), 1u);
  EXPECT_FALSE(b->state().AwaitFirstValues);
  EXPECT_TRUE(writesToB.empty());

  Tick(*a);  // the master step
  EXPECT_TRUE(a->state().FirstValuesRead);
  EXPECT_TRUE(a->state().AwaitFirstValues);
  EXPECT_FALSE(a->Logged(kCompletionLine));

  Tick(*b);  // A answers with every loaded channel and completes
  EXPECT_EQ(a->Lines(kCompletionLine), 1u);
  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_EQ(writesToB, (std::vector<ClientWrite>{{"Remote.L0", 42.5}, {"Remote.L1", 17}}));

  Rounds(3);
  ASSERT_GE(writesToB.size(), 2u);
  EXPECT_EQ(writesToB[0], (ClientWrite{"Remote.L0", 42.5}));
  EXPECT_EQ(writesToB[1], (ClientWrite{"Remote.L1", 17}));
  EXPECT_EQ(b->Value("Remote.S0"), 3.0);
  EXPECT_EQ(a->Value("Remote.S0"), 13.0);
  EXPECT_EQ(a->Lines(kSlaveStepLine), 0u);
  EXPECT_EQ(b->Lines(kCompletionLine), 0u);
  EXPECT_EQ(a->Lines(kCompletionLine), 1u);
}

// A loaded channel whose item is its own destination on both hosts holds the state the older
// host keeps. The younger host subscribes its loaded group at its slave step and writes the older
// host's value a tick later; its server's first notification may report the item as it stood
// before that write and reach the gateway only just before the write. The younger must not offer
// that stale value back once the older takes loaded values again.
TEST_F(GatewayPairTest, TheYoungerNeverSendsBackALoadedValueThatPredatesItsSlaveStep) {
  const std::string sections =
      "[Asynchronous]\r\nLocal.A0=Remote.A0\r\n[AsynchronousLoaded]\r\nShared.L=Shared.L\r\n"
      "[Synchronous]\r\nLocal.S0=Remote.S0\r\n";
  StartPair("", sections);
  std::vector<double> sharedWritesToA;
  a->engine->AddWatcher([&sharedWritesToA](const opcsim::SimChange& change) {
    if (change.cause == opcsim::SimChangeCause::ClientWrite && change.itemId == "Shared.L")
      sharedWritesToA.push_back(change.value.toDouble().value_or(-999));
  });
  a->Set("Shared.L", 3);
  b->Set("Shared.L", 9);
  // B's server reports its loaded item only at the moment B writes A's value into it: the
  // notification carries the value from before the write.
  bool primeDelivered = false;
  b->factory.calls().beforeWrite = [&](size_t, const std::string& group) {
    if (group != "AsincWriteLoaded" || primeDelivered) return;
    primeDelivered = true;
    b->DeliverChanges();
  };

  Tick(*a);                   // A learns the uptimes
  Tick(*b);                   // B's slave step subscribes its loaded group
  TickAWithoutDeliveringB();  // A's master step
  Tick(*b);                   // A offers 3 and completes; B reports 9, then writes 3
  ASSERT_TRUE(primeDelivered);
  ASSERT_FALSE(a->state().AwaitFirstValues);
  TickAWithoutDeliveringB();  // A, now taking loaded values, asks B before B reports the write
  Rounds(3);

  EXPECT_THAT(sharedWritesToA, ::testing::Each(3.0));  // B may echo the value it took, nothing older
  EXPECT_EQ(a->Value("Shared.L"), 3.0);
  EXPECT_EQ(b->Value("Shared.L"), 3.0);
}

TEST_F(GatewayPairTest, EveryKindMirrorsBothWaysOnceAligned) {
  StartPair();
  Align();
  Rounds(2);

  a->Set("Local.A1", 21);
  a->Set("Local.L1", 22);
  a->Set("Local.S0", 23);
  b->Set("Local.A1", 31);
  b->Set("Local.L0", 32);
  b->Set("Local.S0", 33);
  Rounds(2);

  EXPECT_EQ(b->Value("Remote.A1"), 21.0);
  EXPECT_EQ(b->Value("Remote.L1"), 22.0);
  EXPECT_EQ(b->Value("Remote.S0"), 23.0);
  EXPECT_EQ(a->Value("Remote.A1"), 31.0);
  EXPECT_EQ(a->Value("Remote.L0"), 32.0);
  EXPECT_EQ(a->Value("Remote.S0"), 33.0);
}

// Without loaded channels neither host has a loaded group to subscribe: the alignments of both
// and their repetition after a failed exchange pass without a subscription failure.
TEST_F(GatewayPairTest, APairWithoutLoadedChannelsAlignsWithoutASubscriptionFailure) {
  StartPair({}, ChannelSections(2, 0, 1));
  Align();
  AnswerWithBadChecksum(*b);
  Tick(*a);
  RestoreFrameBuilder(*b);
  Rounds(4);

  EXPECT_EQ(a->Lines(kCompletionLine), 2u);
  EXPECT_EQ(b->Lines(kSlaveStepLine), 1u);
  for (GatewayHost* host : {a.get(), b.get()}) EXPECT_EQ(host->Lines("Failed to set up advise callback"), 0u);
  a->Set("Local.A1", 21);
  Rounds(2);
  EXPECT_EQ(b->Value("Remote.A1"), 21.0);
}

TEST_F(GatewayPairTest, FailedExchangeOnTheOlderResendsLoadedValuesAndSendsTheAsynchronousChangesMadeMeanwhile) {
  StartPair();
  Align();
  Rounds(2);
  a->Set("Local.A0", 4);
  Rounds(2);
  ASSERT_EQ(b->Value("Remote.A0"), 4.0);
  const size_t loadedWrites = WritesOf(writesToB, "Remote.L0").size();

  AnswerWithBadChecksum(*b);
  Tick(*a);
  RestoreFrameBuilder(*b);
  EXPECT_EQ(a->Lines(kChecksumLine), 1u);
  EXPECT_TRUE(Has(a->state().StatusFlags, StatusFlag::TcpReadError));
  EXPECT_TRUE(a->state().AwaitFirstValues);

  a->Set("Local.A0", 5);  // changes while A aligns again
  Rounds(4);              // A clears the error, takes the master step and completes again

  EXPECT_EQ(a->Lines(kCompletionLine), 2u);
  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_EQ(WritesOf(writesToB, "Remote.L0").size(), loadedWrites + 1);  // re-sent, unchanged
  EXPECT_EQ(b->Value("Remote.L0"), 42.5);
  EXPECT_EQ(b->Value("Remote.A0"), 5.0);  // the change made while A aligned arrives after it
  EXPECT_EQ(b->Lines(kSlaveStepLine), 1u);
  EXPECT_FALSE(b->state().AwaitFirstValues);

  a->Set("Local.A0", 6);
  Rounds(2);
  EXPECT_EQ(b->Value("Remote.A0"), 6.0);
}

TEST_F(GatewayPairTest, FailedExchangeOnTheYoungerTakesTheSlaveStepAgain) {
  StartPair();
  Align();
  Rounds(2);

  AnswerWithBadChecksum(*a);
  Tick(*b);
  RestoreFrameBuilder(*a);
  EXPECT_EQ(b->Lines(kChecksumLine), 1u);
  EXPECT_TRUE(b->state().AwaitFirstValues);

  b->Set("Local.A0", 41);  // changes while B aligns again
  Tick(*a);                // B, its read error standing, answers A with an empty frame
  EXPECT_EQ(a->Value("Remote.A0"), std::nullopt);
  Tick(*b);  // the next accepted frame: the slave step again
  EXPECT_EQ(b->Lines(kSlaveStepLine), 2u);
  EXPECT_FALSE(b->state().AwaitFirstValues);
  EXPECT_FALSE(Has(b->state().StatusFlags, StatusFlag::TcpReadError));

  Tick(*a);
  EXPECT_EQ(a->Value("Remote.A0"), 41.0);  // the change made meanwhile is sent
  EXPECT_EQ(a->Lines(kCompletionLine), 1u);
  EXPECT_FALSE(a->state().AwaitFirstValues);
}

// The younger one, still running, sends an Asynchronous change in the frame the older one takes
// while it aligns again after its read error: the change waits there and is written, not lost
// (the younger has counted it as sent and never sends it again).
TEST_F(GatewayPairTest, AChangeTheOlderTakesWhileItAlignsAgainIsWritten) {
  StartPair();
  Align();
  Rounds(2);

  AnswerWithBadChecksum(*b);
  Tick(*a);
  RestoreFrameBuilder(*b);
  ASSERT_TRUE(a->state().AwaitFirstValues);
  ASSERT_FALSE(b->state().AwaitFirstValues);

  b->Set("Local.A0", 43);
  Tick(*a);  // B's frame carries the change; A takes it while aligning
  EXPECT_TRUE(a->state().AwaitFirstValues);
  Rounds(4);

  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_EQ(a->Value("Remote.A0"), 43.0);
}

// The wall clock both hosts read jumps while they run: past New Year, where the uptimes counted
// within the year wrap, or an hour back. A failed exchange afterwards re-arms the alignment, and
// it completes again.
struct ClockJump {
  const char* label;
  LocalTime start;
  std::optional<LocalTime> jumpTo;  // a step of the wall clock; none: time runs on across New Year
};

class GatewayPairClockTest : public GatewayPairTest, public ::testing::WithParamInterface<ClockJump> {};

TEST_P(GatewayPairClockTest, AlignmentCompletesAgainAfterTheJump) {
  const ClockJump& c = GetParam();
  clock.Set(c.start);
  StartPair();
  Align();
  if (c.jumpTo) clock.Set(*c.jumpTo);
  else clock.Advance(2min);
  Rounds(2);

  AnswerWithBadChecksum(*b);
  Tick(*a);
  RestoreFrameBuilder(*b);
  ASSERT_TRUE(a->state().AwaitFirstValues);
  Rounds(6);

  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_FALSE(b->state().AwaitFirstValues);
  a->Set("Local.A0", 77);
  b->Set("Local.A0", 78);
  Rounds(2);
  EXPECT_EQ(b->Value("Remote.A0"), 77.0);
  EXPECT_EQ(a->Value("Remote.A0"), 78.0);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, GatewayPairClockTest,
    ::testing::Values(ClockJump{"NoJump", ManualClock::DefaultStart(), std::nullopt},
                      ClockJump{"AcrossNewYear", ManualClock::At(2025, 12, 31, 23, 59, 0), std::nullopt},
                      ClockJump{"OneHourBack", ManualClock::At(2026, 6, 15, 12, 0, 0),
                                ManualClock::At(2026, 6, 15, 11, 0, 30)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GatewayPairTest, YoungerWithNoQueryStaysAligningAndSendsOnlyTheHeader) {
  StartPair("NoQuery=1\r\n");
  Rounds(4);

  EXPECT_EQ(b->Lines(kSlaveStepLine), 0u);
  EXPECT_TRUE(b->state().AwaitFirstValues);
  EXPECT_FALSE(b->state().FirstValuesRead);
  EXPECT_TRUE(writesToB.empty());  // takes nothing
  EXPECT_TRUE(writesToA.empty());  // sends nothing
  EXPECT_EQ(a->Lines(kCompletionLine), 1u);  // A still completes as master

  // B's answer, fetched as its peer would: GroupsReady, uptime and the checksum of record 0.
  const HostSpec observerSpec{"Observer", FreePort(), b->gateway().Link().ListeningPort(), "", ""};
  WriteWholeFile(dir.File("Observer.INI"), HostIniText(observerSpec));
  ScriptedPeer observer(dir.File("Observer.INI"));
  const ByteBuffer frame = observer.Request();
  ASSERT_EQ(frame.size(), 3 * kValueRecordSize);
  const std::vector<ValueRecord> records = FrameRecords(frame);
  EXPECT_EQ(records[0], (ValueRecord{1.0, 0}));
  EXPECT_LT(records[1].value, a->state().OwnUptime);
  EXPECT_EQ(records[2], (ValueRecord{207.0, ChecksumRecordId}));
}

TEST_F(GatewayPairTest, OlderHostThatLostItsOpcServerBecomesTheYoungerOne) {
  StartPair();
  Align();
  Rounds(2);
  a->FireSupervision();

  a->engine->FailNext("Write", 1, opc::E_FAIL);
  a->FireSupervision();  // the diagnostic write fails and the server is released
  a->FireSupervision();  // reconnection: A's start time restarts, its alignment is re-armed
  ASSERT_TRUE(Has(a->state().StatusFlags, StatusFlag::OpcConnected));
  ASSERT_TRUE(a->state().AwaitFirstValues);

  b->Set("Local.L0", 7.5);
  Rounds(3);

  EXPECT_LT(a->state().OwnUptime, a->state().PeerUptime);
  EXPECT_EQ(a->Lines(kSlaveStepLine), 1u);
  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_EQ(a->Value("Remote.L0"), 7.5);
  EXPECT_GT(b->state().OwnUptime, b->state().PeerUptime);
  EXPECT_EQ(b->Lines(kSlaveStepLine), 1u);
}

// Channel lists that cannot drift. Every source item holds values of a band of its own, 1000 wide,
// changed before every tick on both hosts, and every write into a destination item is checked
// against the band of its channel: a value written through lists that differ from the peer's
// lands in another channel's band. Host A holds the lists; its edit swaps the two lines of every
// section.
constexpr char kListChangedLine[] = "Изменён список каналов в секции ";

class ListDriftTest : public GatewayPairTest {
 protected:
  static std::string Sections(bool swapped) {
    std::string text;
    for (const auto& [section, tag] : {std::pair{"Asynchronous", "A"}, std::pair{"AsynchronousLoaded", "L"},
                                       std::pair{"Synchronous", "S"}}) {
      const std::string line0 = std::string("Local.") + tag + "0=Remote." + tag + "0\r\n";
      const std::string line1 = std::string("Local.") + tag + "1=Remote." + tag + "1\r\n";
      text += std::string("[") + section + "]\r\n" + (swapped ? line1 + line0 : line0 + line1);
    }
    return text;
  }
  static std::vector<std::string> Channels() { return {"A0", "A1", "L0", "L1", "S0", "S1"}; }
  static double Band(const std::string& channel) {
    const std::vector<std::string> channels = Channels();
    return 1000.0 * static_cast<double>(std::find(channels.begin(), channels.end(), channel) - channels.begin() + 1);
  }

  void StartWatchedPair() {
    StartPair("", Sections(false));
    Watch(*a, "A");
    Watch(*b, "B");
    ChangeValues();
  }
  // A's file edited: its lines swapped.
  void EditA() {
    specA.channelSections = Sections(true);
    a->WriteConfig(specA);
  }
  void ChangeValues() {
    ++round_;
    for (GatewayHost* host : {a.get(), b.get()})
      for (const std::string& channel : Channels()) host->Set("Local." + channel, Band(channel) + round_ % 1000);
  }
  void ChangingRounds(int count) {
    for (int i = 0; i < count; ++i) {
      ChangeValues();
      Tick(*a);
      ChangeValues();
      Tick(*b);
    }
  }
  // Fresh values on both hosts reach the other's destination items.
  void ExpectMirroring() {
    ChangeValues();
    Rounds(3);
    for (GatewayHost* host : {a.get(), b.get()})
      for (const std::string& channel : Channels())
        EXPECT_EQ(host->Value("Remote." + channel), Band(channel) + round_ % 1000)
            << (host == a.get() ? "A " : "B ") << channel;
  }
  void ExpectEveryListChangeLogged(GatewayHost& host, size_t times) {
    for (const char* section : {"Asynchronous", "AsynchronousLoaded", "Synchronous"})
      EXPECT_EQ(host.Lines(kListChangedLine + std::string(section)), times) << section;
  }

  std::vector<std::string> wrongWrites;

 private:
  void Watch(GatewayHost& host, const std::string& name) {
    host.engine->AddWatcher([this, name](const opcsim::SimChange& change) {
      if (change.cause != opcsim::SimChangeCause::ClientWrite || !change.itemId.starts_with("Remote.")) return;
      const double value = change.value.toDouble().value_or(-1);
      const double band = Band(change.itemId.substr(7));
      if (value < band || value >= band + 1000) wrongWrites.push_back(name + ": " + change.itemId + "=" + std::to_string(value));
    });
  }

  int round_ = 0;
};

TEST_F(ListDriftTest, AnEditedHostRestartedAloneNeverHasAValueWrittenIntoAnotherItem) {
  StartWatchedPair();
  ChangingRounds(4);
  ASSERT_FALSE(b->state().AwaitFirstValues);

  EditA();
  a->KillGateway();
  for (int i = 0; i < 3; ++i) {
    ChangeValues();
    Tick(*b);  // A's gateway is gone: B's requests fail
  }
  ASSERT_TRUE(Has(b->state().StatusFlags, StatusFlag::TcpReadError));
  a->RecreateGateway();
  a->gateway().Start();
  ASSERT_EQ(a->gateway().Link().Mode(), LinkMode::Connected);
  ChangingRounds(8);

  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
  ExpectEveryListChangeLogged(*b, 1);
  ExpectEveryListChangeLogged(*a, 0);  // A took its lists once, from its file
  EXPECT_FALSE(a->state().AwaitFirstValues);
  EXPECT_FALSE(b->state().AwaitFirstValues);
  ExpectMirroring();
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
}

// A restarted so fast that B saw no failed exchange: B, running on with its lists, is asked for
// the lists by A and from then on answers A without a value until it has checked its own.
TEST_F(ListDriftTest, AHostRestartedBetweenTwoExchangesOfItsPeerGetsNoValueBuiltByThePeersOldLists) {
  StartWatchedPair();
  ChangingRounds(4);
  ASSERT_FALSE(b->state().AwaitFirstValues);

  EditA();
  a->RecreateGateway();
  a->gateway().Start();
  ASSERT_EQ(a->gateway().Link().Mode(), LinkMode::Connected);

  // B's answer, fetched as A fetches it: the header records and the checksum only.
  const HostSpec observerSpec{"Observer", FreePort(), b->gateway().Link().ListeningPort(), "", ""};
  WriteWholeFile(dir.File("Observer.INI"), HostIniText(observerSpec));
  ScriptedPeer observer(dir.File("Observer.INI"));
  EXPECT_EQ(observer.Request().size(), 3 * kValueRecordSize);

  ChangingRounds(8);
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
  ExpectEveryListChangeLogged(*b, 1);
  ExpectMirroring();
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
}

// A reloads its lists when its OPC server is back; its run restarted when the server was lost.
TEST_F(ListDriftTest, AnEditedHostThatLostItsOpcServerTakesTheNewListsAndThePeerFollows) {
  StartWatchedPair();
  ChangingRounds(4);
  a->FireSupervision();

  EditA();
  a->engine->FailNext("Write", 1, opc::E_FAIL);
  a->FireSupervision();  // the diagnostic write fails and the server is released
  ChangeValues();
  Tick(*b);              // B sees A's run restarted and checks: A's lists are still the old ones
  a->FireSupervision();  // the reconnection: A takes its lists anew from its file
  ASSERT_TRUE(Has(a->state().StatusFlags, StatusFlag::OpcConnected));
  ExpectEveryListChangeLogged(*a, 1);
  ChangingRounds(8);

  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
  ExpectEveryListChangeLogged(*b, 1);
  ExpectMirroring();
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
}

// B restarts and fetches A's lists while A's file was edited under A: B gets the lists A numbers
// by, A then compares its file, takes the edit and restarts its run, and B follows.
TEST_F(ListDriftTest, APeerRestartedAfterAnEditTheHostHasNotTakenGetsTheListsInUse) {
  StartWatchedPair();
  ChangingRounds(4);

  EditA();
  b->KillGateway();
  for (int i = 0; i < 2; ++i) {
    ChangeValues();
    Tick(*a);
  }
  b->RecreateGateway();
  b->gateway().Start();
  ASSERT_EQ(b->gateway().Link().Mode(), LinkMode::Connected);
  ASSERT_EQ(b->state().Asynchronous.List[0], "Local.A0=Remote.A0") << "the lists A numbers by, not its file";
  ChangingRounds(10);

  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
  ExpectEveryListChangeLogged(*a, 1);
  ExpectEveryListChangeLogged(*b, 1);
  EXPECT_EQ(b->state().Asynchronous.List[0], "Local.A1=Remote.A1");
  ExpectMirroring();
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
}

TEST_F(ListDriftTest, AnEditOfTheHoldingHostIsFoundByItsPeriodicCheckAndThePeerFollows) {
  StartWatchedPair();
  ChangingRounds(4);

  EditA();
  ChangingRounds(3);
  ExpectEveryListChangeLogged(*a, 0);
  clock.Advance(ChannelLists::kOwnFileCheckInterval);
  ChangingRounds(8);

  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
  ExpectEveryListChangeLogged(*a, 1);
  ExpectEveryListChangeLogged(*b, 1);
  EXPECT_LT(a->state().OwnUptime, a->state().PeerUptime) << "A's run restarted with its lists";
  ExpectMirroring();
  EXPECT_THAT(wrongWrites, ::testing::IsEmpty());
}

}  // namespace
}  // namespace velkaro::test
