/*
 * Tests OpcConnection against the simulator: connecting with retries two seconds apart and the
 * lines a failed creation writes, the Diagnostic group, and the read and write groups of each
 * channel kind with items added a thousand per call. Further tests cover subscriptions of the read
 * groups, refusals of whole groups or single items, status polling, and release and reconnection.
 * Each test drives the connection through the fixture's recording factory and scripts failures
 * into the engine or the server. It then checks the engine's groups, the recorded calls, the
 * state's tables and flags, and how many times a log line appears. The OverServers suite runs once
 * for each server kind.
 */
#include "gateway/opc_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/text_encoding.h"
#include "tests/gateway/opc_client_fixture.h"

namespace velkaro {
namespace {

// The gateway's OPC client is tested in the OPC interface's own vocabulary.
using namespace opc;

using std::chrono::milliseconds;
using test::LoadLists;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The empty subclasses only name the suites; the OverServers one takes the server kind as its
// parameter.
class OpcConnectionTest : public test::OpcClientTest {};
class OpcConnectionOverServersTest : public test::OpcClientOverServersTest {};

TEST_F(OpcConnectionTest, ConnectsAndAddsTheDiagnosticItems) {
  // Three entries with empty destinations give three items in the Diagnostic group and three added
  // channels.
  SizeDiagnosticSet(state, {"D0=", "D1=", "D2="});

  ASSERT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(Lines("Установлено соединение с OPC"), 1u);
  EXPECT_TRUE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_EQ(connectedCalls, 1);
  EXPECT_TRUE(connection.StopConnecting());
  EXPECT_EQ(connection.AddedChannelCount(), 3u);
  ASSERT_TRUE(EngineGroup("Diagnostic"));
  EXPECT_EQ(EngineGroup("Diagnostic")->itemCount, 3u);
  // The group's update rate follows the TimeInterval setting.
  EXPECT_EQ(EngineGroup("Diagnostic")->updateRate, static_cast<uint32_t>(state.settings.TimeInterval));
  for (const ChannelEntry& entry : state.Diagnostic.DiagnosticTable) EXPECT_NE(entry.ReadHandle, 0u);
  // A single Create call means the first attempt connected.
  EXPECT_EQ(factory.calls().creates.size(), 1u);
}

TEST_F(OpcConnectionTest, AnEmptyDiagnosticSectionStillCreatesTheGroup) {
  ASSERT_TRUE(connection.ConnectOpc());

  ASSERT_TRUE(EngineGroup("Diagnostic"));
  EXPECT_EQ(EngineGroup("Diagnostic")->itemCount, 0u);
}

TEST_F(OpcConnectionTest, RetriesTwoSecondsApartAndLogsTheFailureOnce) {
  // The first three Create calls fail, so the fourth attempt connects.
  engine->FailNext("Create", 3, E_FAIL);

  ASSERT_TRUE(connection.ConnectOpc());

  const std::vector<SteadyTime>& attempts = factory.calls().creates;
  ASSERT_EQ(attempts.size(), 4u);
  // Timestamps come from the manual clock; each gap between consecutive attempts must be at least
  // 2000 ms.
  for (size_t i = 1; i < attempts.size(); ++i) EXPECT_GE(attempts[i] - attempts[i - 1], milliseconds(2000));
  EXPECT_EQ(Lines("Невозможно создать сервер OPC"), 1u);
  EXPECT_EQ(Lines("Установлено соединение с OPC"), 1u);
  EXPECT_EQ(connectedCalls, 1);
}

TEST_F(OpcConnectionTest, AnUnregisteredProgIdKeepsTrying) {
  registry.Unregister(test::kTestProgId);
  int dispatches = 0;
  // Each wait handles the pending messages once; the third one brings the server back.
  std::function<void()> repost = [&] {
    // Trace: attempt 1 fails and the wait dispatches once (count 1, repost); attempt 2 fails
    // (count 2, repost); attempt 3 fails and dispatch 3 registers the engine, so attempt 4
    // succeeds, which makes four creates.
    if (++dispatches == 3) registry.Register(test::kTestProgId, engine);
    else loop.Post(repost);
  };
  loop.Post(repost);

  ASSERT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(factory.calls().creates.size(), 4u);
  EXPECT_EQ(Lines("Невозможно создать сервер OPC"), 1u);
}

// A factory that fails with the scripted causes first, then creates through the fixture's factory.
class ScriptedFailureFactory final : public OpcServerFactory {
 public:
  // The inner factory is held by reference and must outlive this one; delegated creations still go
  // through it and are recorded.
  explicit ScriptedFailureFactory(OpcServerFactory& inner) : inner_(inner) {}
  // Replaces the script and restarts it at its first failure; with an empty list, every Create
  // delegates.
  void FailNext(std::vector<CreateFailure> failures) {
    failures_ = std::move(failures);
    next_ = 0;
  }

  HRESULT Create(const std::string& progId, std::shared_ptr<OpcServer>& server) override {
    if (next_ < failures_.size()) {
      last_ = failures_[next_++];
      // A scripted failure hands back no server and becomes the last failure, with its call name
      // and result.
      server.reset();
      return last_.result;
    }
    // Clearing the cause means a delegated call, whether it succeeds or fails, reports no named
    // call.
    last_ = {};
    return inner_.Create(progId, server);
  }
  CreateFailure LastFailure() const override { return last_; }

 private:
  OpcServerFactory& inner_;
  std::vector<CreateFailure> failures_;
  size_t next_ = 0;
  CreateFailure last_;
};

TEST_F(OpcConnectionTest, AFailedCreationNamesTheFailedCallOnceForEachCauseInARun) {
  ScriptedFailureFactory scripted(factory);
  OpcConnection scriptedConnection{state, log, clock, loop, scripted, *exchangeTimer, [] {}};
  const CreateFailure notRegistered{"CLSIDFromProgID", static_cast<HRESULT>(0x800401F3)};
  const CreateFailure noMarshalling{"CoCreateInstance", static_cast<HRESULT>(0x80040155)};
  // Five failures mean the sixth attempt connects. The causes run NR, NR, NM, NM, NR, so only
  // three cause lines are expected: a cause that repeats the one before it is not written again.
  scripted.FailNext({notRegistered, notRegistered, noMarshalling, noMarshalling, notRegistered});

  ASSERT_TRUE(scriptedConnection.ConnectOpc());
  // Releasing without a wait and scripting one more failure starts a second run, which writes the
  // failure line again.
  scriptedConnection.ReleaseOpc(milliseconds(0));
  scripted.FailNext({notRegistered});
  scriptedConnection.ReconnectOpc();

  // Each run of failed attempts writes the failure once and each cause as it comes; the failure
  // line stays single within a run however the causes change.
  const std::vector<std::string> created{"Невозможно создать сервер OPC",
                                         "Ошибка создания сервера OPC: вызов CLSIDFromProgID вернул 0x800401F3",
                                         "Ошибка создания сервера OPC: вызов CoCreateInstance вернул 0x80040155",
                                         "Ошибка создания сервера OPC: вызов CLSIDFromProgID вернул 0x800401F3",
                                         "Установлено соединение с OPC",
                                         "Невозможно создать сервер OPC",
                                         "Ошибка создания сервера OPC: вызов CLSIDFromProgID вернул 0x800401F3",
                                         "Установлено соединение с OPC"};
  std::vector<std::string> messages;
  // Each line is matched by its ending; lines matching no expected message are skipped, so only
  // the order and number of these lines are compared.
  for (const std::string& line : test::LogLines(log)) {
    for (const std::string& message : created)
      if (line.ends_with(" " + message)) {
        messages.push_back(message);
        break;
      }
  }
  EXPECT_EQ(messages, created);
}

TEST_F(OpcConnectionTest, AFactoryThatCannotNameTheCallWritesOnlyTheFailure) {
  // Two failed Create calls on the engine give one failure line and, with no call named, no cause
  // line.
  engine->FailNext("Create", 2, E_FAIL);

  ASSERT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(Lines("Невозможно создать сервер OPC"), 1u);
  for (const std::string& line : test::LogLines(log)) EXPECT_EQ(line.find("Ошибка создания сервера OPC"), std::string::npos);
}

TEST_F(OpcConnectionTest, AStopDuringTheNestedDispatchEndsTheLoop) {
  registry.Unregister(test::kTestProgId);
  // Posted before connecting, the Shutdown runs inside the wait that follows the first failed
  // attempt, so only one Create is made.
  loop.Post([&] { connection.Shutdown(); });

  EXPECT_FALSE(connection.ConnectOpc());

  EXPECT_EQ(factory.calls().creates.size(), 1u);
  EXPECT_EQ(connectedCalls, 0);
  EXPECT_FALSE(Has(state.StatusFlags, StatusFlag::OpcConnected));
}

TEST_F(OpcConnectionTest, AStopDuringTheNestedDispatchMakesReconnectCreateNoGroups) {
  // With lists loaded and the peer flag set, a successful reconnect would build channel groups.
  LoadLists(state, test::Entries("A", "X", 2), {}, {});
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  // The Diagnostic group fails, which sends the connection into its retry wait; the posted
  // Shutdown runs there, leaving no server and no groups in the engine.
  engine->FailNext("AddGroup", 1, E_FAIL);
  loop.Post([&] { connection.Shutdown(); });

  connection.ReconnectOpc();

  EXPECT_FALSE(connection.Server());
  EXPECT_FALSE(state.GroupsCreated);
  EXPECT_EQ(Lines("Невозможно создать гр.\"Диагностические\""), 1u);
  EXPECT_TRUE(EngineGroupNames().empty());
}

TEST_F(OpcConnectionTest, ADiagnosticGroupFailureRetriesWithANewServer) {
  // The only AddGroup before the channel groups is the Diagnostic one. Its failure drops that
  // server, and a second Create follows at least 2000 ms later.
  engine->FailNext("AddGroup", 1, E_FAIL);

  ASSERT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(Lines("Невозможно создать гр.\"Диагностические\""), 1u);
  EXPECT_EQ(factory.calls().creates.size(), 2u);
  EXPECT_GE(factory.calls().creates[1] - factory.calls().creates[0], milliseconds(2000));
  // One session remains: the first server was released, not kept beside the second.
  EXPECT_EQ(engine->SessionCount(), 1u);
}

TEST_F(OpcConnectionTest, ARefusedDiagnosticItemIsLeftOutAndTheOthersAreWritten) {
  // The strict engine lacks D0, so only D0 is refused and the connection still succeeds with one
  // Create.
  UseStrictEngine({"D1", "D2"});
  SizeDiagnosticSet(state, {"D0=", "D1=", "D2="});

  ASSERT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(Lines("Невозможно добавить канал D0 в гр.\"Диагностические\""), 1u);
  EXPECT_EQ(factory.calls().creates.size(), 1u);
  EXPECT_EQ(EngineGroup("Diagnostic")->itemCount, 2u);
  EXPECT_EQ(connection.AddedChannelCount(), 2u);
  EXPECT_TRUE(state.Diagnostic.DiagnosticTable[0].ReadRefused);

  // The refused entry is skipped: the single Write carries the handles of D1 and D2 in table
  // order, and the server stays connected.
  io.WriteDiagnostics();

  ASSERT_EQ(factory.calls().writes.size(), 1u);
  EXPECT_THAT(factory.calls().writes[0].handles,
              ElementsAre(state.Diagnostic.DiagnosticTable[1].ReadHandle, state.Diagnostic.DiagnosticTable[2].ReadHandle));
  EXPECT_FALSE(Logged("Невозможно записать в один из диагностических каналов!"));
  EXPECT_TRUE(connection.Server());
}

TEST_F(OpcConnectionTest, CreatesTheChannelGroupsAndCountsEveryItem) {
  SizeDiagnosticSet(state, {"D0=", "D1=", "D2="});
  // 3 diagnostic + 10 asynchronous read + 10 write + 5 synchronous read + 5 write = 33 channels.
  // The empty loaded list creates no loaded groups.
  LoadLists(state, test::Entries("A", "X", 10), {}, test::Entries("S", "Z", 5));

  ConnectWithChannels();

  EXPECT_EQ(Lines("Добавлено 33 каналов"), 1u);
  EXPECT_THAT(EngineGroupNames(),
              UnorderedElementsAre("Diagnostic", "ASynchronous", "AsincWrite", "Synchronous", "SincWrite"));
  EXPECT_EQ(EngineGroup("ASynchronous")->subscriptionCount, 1u);
  EXPECT_EQ(EngineGroup("SincWrite")->itemCount, 5u);
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_EQ(state.GroupsReady, 1);
  EXPECT_TRUE(state.AwaitFirstValues);
  EXPECT_TRUE(exchangeTimer->Enabled());
  // After creation the exchange timer runs at 100 ms.
  EXPECT_EQ(exchangeTimer->Interval(), milliseconds(100));
  for (const ChannelEntry& entry : state.Asynchronous.LocalTable) {
    EXPECT_NE(entry.ReadHandle, 0u);
    EXPECT_NE(entry.WriteHandle, 0u);
  }
}

TEST_P(OpcConnectionOverServersTest, TheReadGroupDeliversByClientHandle) {
  LoadLists(state, test::Entries("A", "X", 3), {}, {});
  ConnectWithChannels();
  // Values are set through the server interface, so the test works for both server kinds.
  for (int i = 0; i < 3; ++i) server->Set("A" + std::to_string(i), Variant::R8(10.0 + i));

  // Deliver runs until the last channel has a value. Each value lands on the channel whose client
  // handle its item was added with, so channel i holds 10 + i.
  EXPECT_TRUE(server->Deliver([&] { return !state.Asynchronous.LocalTable[2].Value.isEmpty(); }));

  for (int i = 0; i < 3; ++i) EXPECT_EQ(state.Asynchronous.LocalTable[i].Value.asReal(), 10.0 + i) << i;
}

// A value of a quality the gateway does not take is not stored; the same value arriving good is.
// Changes of one group arrive in order, so once the later good value is stored the bad one has
// been delivered.
TEST_P(OpcConnectionOverServersTest, TheReadGroupStoresOnlyValuesOfGoodQuality) {
  LoadLists(state, test::Entries("A", "X", 2), {}, {});
  ConnectWithChannels();
  const auto stored = [&](size_t channel) { return !state.Asynchronous.LocalTable[channel].Value.isEmpty(); };
  // The quality is set before the value so that A1's change carries it, and A0 changes after A1.
  server->SetQuality("A1", 0x40);
  server->Set("A1", Variant::R8(2.0));
  server->Set("A0", Variant::R8(1.0));

  ASSERT_TRUE(server->Deliver([&] { return stored(0); }));
  EXPECT_FALSE(stored(1));

  // Only the quality changes; the same value 2.0 arrives again and is now stored.
  server->SetQuality("A1", 0xC0);
  ASSERT_TRUE(server->Deliver([&] { return stored(1); }));
  EXPECT_EQ(state.Asynchronous.LocalTable[1].Value.asReal(), 2.0);
}

TEST_F(OpcConnectionTest, TheLoadedGroupIsSubscribedOnlyByAdviseLoadedGroup) {
  LoadLists(state, {}, test::Entries("L", "Y", 2), {});
  ConnectWithChannels();
  // L1 changes before the loaded group is subscribed, so this tick delivers nothing to it.
  engine->Set("L1", Variant::R8(7.0));
  Tick();
  ASSERT_TRUE(EngineGroup("ASynchronousLoaded"));
  EXPECT_EQ(EngineGroup("ASynchronousLoaded")->subscriptionCount, 0u);
  EXPECT_TRUE(state.AsynchronousLoaded.LocalTable[1].Value.isEmpty());

  // After the Master subscription, the next tick delivers the pending value 7.0.
  connection.AdviseLoadedGroup(LoadedSubscription::Master);
  Tick();

  EXPECT_EQ(EngineGroup("ASynchronousLoaded")->subscriptionCount, 1u);
  EXPECT_NE(connection.LoadedConnection(), 0u);
  EXPECT_EQ(state.AsynchronousLoaded.LocalTable[1].Value.asReal(), 7.0);
}

TEST_F(OpcConnectionTest, AFailedLoadedSubscriptionIsLogged) {
  LoadLists(state, {}, test::Entries("L", "Y", 2), {});
  ConnectWithChannels();
  // The channel groups are already subscribed, so the next DAdvise is the loaded group's.
  engine->FailNext("DAdvise", 1, E_FAIL);

  connection.AdviseLoadedGroup(LoadedSubscription::Master);

  EXPECT_EQ(Lines("Failed to set up advise callback"), 1u);
  EXPECT_EQ(connection.LoadedConnection(), 0u);
}

// A pair without loaded channels has no loaded group: neither subscription of the alignment is a
// failure worth a line.
TEST_F(OpcConnectionTest, WithoutLoadedChannelsThereIsNothingToSubscribeAndNothingFails) {
  LoadLists(state, test::Entries("A", "X", 2), {}, test::Entries("S", "Y", 1));
  ConnectWithChannels();

  // With no loaded group, both subscriptions return false and write no line.
  EXPECT_FALSE(connection.AdviseLoadedGroup(LoadedSubscription::Master));
  EXPECT_FALSE(connection.AdviseLoadedGroup(LoadedSubscription::Slave));

  EXPECT_EQ(Lines("Failed to set up advise callback"), 0u);
  EXPECT_EQ(connection.LoadedConnection(), 0u);
  EXPECT_FALSE(EngineGroup("ASynchronousLoaded"));
}

// A server that does not implement GetStatus is not taken for a lost one, nor asked again every
// second; a new connection asks once more.
TEST_F(OpcConnectionTest, AServerWithoutTheStatusCallIsNotAskedAgainUntilTheNextConnection) {
  ASSERT_TRUE(connection.ConnectOpc());
  // Two scripted results: the first ServerAnswers uses one, and the first ask after reconnecting
  // uses the other. Both count as an answer.
  ASSERT_TRUE(engine->FailNext("GetStatus", 2, E_NOTIMPL));

  EXPECT_TRUE(connection.ServerAnswers());
  EXPECT_TRUE(connection.ServerAnswers());
  // The second ask makes no call, so one status call is recorded.
  EXPECT_EQ(factory.calls().statusCalls.size(), 1u);

  connection.ReleaseOpc(milliseconds(0));
  connection.ReconnectOpc();
  ASSERT_TRUE(connection.Server());
  EXPECT_TRUE(connection.ServerAnswers());
  EXPECT_EQ(factory.calls().statusCalls.size(), 2u);
}

TEST_F(OpcConnectionTest, AFailedAsynchronousSubscriptionDoesNotStopTheCreation) {
  LoadLists(state, test::Entries("A", "X", 2), {}, {});
  ASSERT_TRUE(connection.ConnectOpc());
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  // Only the asynchronous read group's subscription fails; creation still completes.
  engine->FailNext("DAdvise", 1, E_FAIL);

  connection.CreateChannelGroups();

  EXPECT_EQ(Lines("Failed to set up IDataObject advise callback"), 1u);
  EXPECT_EQ(connection.AsyncConnection(), 0u);
  EXPECT_TRUE(state.GroupsCreated);
}

// Number of loaded channels, AddSendPercent, and the expected ResendBatch.
struct ResendCase {
  size_t loaded;
  uint32_t percent;
  uint32_t batch;
};

class ResendBatchTest : public test::OpcClientTest, public ::testing::WithParamInterface<ResendCase> {};

// Integer arithmetic, loaded / 100 * percent: 150 at 10 gives 1 * 10 = 10 rather than 15; 99 at
// 100 gives 0; 250 at 1 gives 2; 300 at 10 gives 30.
TEST_P(ResendBatchTest, DividesBeforeMultiplying) {
  state.settings.AddSendPercent = GetParam().percent;
  // A nonzero start shows that creation resets the resend position to 0.
  state.ResendPosition = 5;
  LoadLists(state, {}, test::Entries("L", "Y", GetParam().loaded), {});

  ConnectWithChannels();

  EXPECT_EQ(state.ResendBatch, GetParam().batch);
  EXPECT_EQ(state.ResendPosition, 0u);
}

INSTANTIATE_TEST_SUITE_P(Batches, ResendBatchTest,
                         ::testing::Values(ResendCase{150, 10, 10}, ResendCase{99, 100, 0}, ResendCase{250, 1, 2},
                                           ResendCase{300, 10, 30}));

TEST_F(OpcConnectionTest, AnEmptySynchronousListStillCreatesItsTwoGroups) {
  // With no lists and no diagnostic entries, only Diagnostic and the two synchronous groups exist,
  // and 0 channels are counted.
  ConnectWithChannels();

  EXPECT_THAT(EngineGroupNames(), UnorderedElementsAre("Diagnostic", "Synchronous", "SincWrite"));
  EXPECT_EQ(EngineGroup("Synchronous")->itemCount, 0u);
  EXPECT_EQ(Lines("Добавлено 0 каналов"), 1u);
}

TEST_F(OpcConnectionTest, CreatingAgainWhenCreatedOnlyRestartsTheCycle) {
  LoadLists(state, test::Entries("A", "X", 2), {}, {});
  ConnectWithChannels();
  const size_t groups = engine->Groups().size();
  // The cycle state is cleared by hand so the second call's effect can be seen.
  exchangeTimer->SetEnabled(false);
  state.AwaitFirstValues = false;
  state.GroupsReady = 0;

  // The groups already exist, so none are added; the timer, the first-values wait and the ready
  // count are set again, and 2 read + 2 write items are counted.
  connection.CreateChannelGroups();

  EXPECT_EQ(engine->Groups().size(), groups);
  EXPECT_TRUE(exchangeTimer->Enabled());
  EXPECT_TRUE(state.AwaitFirstValues);
  EXPECT_EQ(state.GroupsReady, 1);
  EXPECT_EQ(connection.AddedChannelCount(), 4u);
}

TEST_F(OpcConnectionTest, TwoLinesWithOneSourceWriteToTheFirstDestination) {
  // Both lines add read and write items, but the test expects both write items to go to X and Y
  // never to reach the engine.
  LoadLists(state, {"A=X", "a=Y"}, {}, {});
  ConnectWithChannels();

  EXPECT_EQ(EngineGroup("ASynchronous")->itemCount, 2u);
  EXPECT_EQ(EngineGroup("AsincWrite")->itemCount, 2u);
  EXPECT_TRUE(engine->Get("X"));
  EXPECT_FALSE(engine->Get("Y"));
}

TEST_F(OpcConnectionTest, ItemIdsGoToTheServerAsTheFilesBytes) {
  // W1251 gives the bytes as the list file holds them, and the engine must know the items by
  // exactly those bytes.
  const std::string source = W1251("Котёл.Давление");
  const std::string destination = W1251("Котёл.Уставка");
  LoadLists(state, {source + "=" + destination}, {}, {});

  ConnectWithChannels();

  EXPECT_TRUE(engine->Get(source));
  EXPECT_TRUE(engine->Get(destination));
}

TEST_F(OpcConnectionTest, AnItemFailureLineNamesTheItemInTheFilesBytes) {
  UseStrictEngine({});
  // An engine that knows no items refuses the diagnostic item; its line reads as UTF-8 once
  // LogLines decodes it.
  SizeDiagnosticSet(state, {W1251("Состояние") + "="});

  EXPECT_TRUE(connection.ConnectOpc());

  EXPECT_EQ(Lines("Невозможно добавить канал Состояние в гр.\"Диагностические\""), 1u);
}

// A group of the session that already carries a name makes the gateway's group of that name fail.
struct GroupFailureCase {
  // The group name to block, its label in the log line, and the channel kind and direction whose
  // entries become refused.
  const char* group;
  const char* label;
  ChannelKind kind;
  bool write;
};

class GroupFailureTest : public test::OpcClientTest, public ::testing::WithParamInterface<GroupFailureCase> {};

TEST_P(GroupFailureTest, WritesTheLineAndCreatesEveryOtherGroup) {
  LoadLists(state, test::Entries("A", "X", 2), test::Entries("L", "Y", 2), test::Entries("S", "Z", 2));
  ASSERT_TRUE(connection.ConnectOpc());
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  std::shared_ptr<OpcGroup> blocker;
  uint32_t blockerHandle = 0;
  uint32_t rate = 0;
  // The blocker is added through the gateway's own server before the channel groups, so it already
  // holds the name.
  ASSERT_TRUE(Succeeded(connection.Server()->AddGroup(GetParam().group, true, 100, 0, 0.0f, 0, blockerHandle, rate, blocker)));

  connection.CreateChannelGroups();

  std::vector<std::string> expected = {"ASynchronous", "AsincWrite", "ASynchronousLoaded", "AsincWriteLoaded",
                                       "Synchronous", "SincWrite"};
  // Three lists of 2 entries, each with a read and a write group, give 12 items; the blocked
  // group's 2 are lost, leaving 10.
  std::erase(expected, GetParam().group);
  std::vector<std::string> names = EngineGroupNames();
  std::erase(names, "Diagnostic");
  // Only one occurrence is removed; it is the blocker, since the gateway's group of that name
  // failed.
  names.erase(std::find(names.begin(), names.end(), GetParam().group));  // the blocker
  EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(Lines(std::string("Невозможно создать гр.\"") + GetParam().label + "\""), 1u);
  EXPECT_FALSE(Logged("Невозможно добавить канал"));
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_EQ(state.GroupsReady, 1);
  EXPECT_TRUE(exchangeTimer->Enabled());
  EXPECT_EQ(Lines("Добавлено 10 каналов"), 1u);
  for (const ChannelEntry& entry : state.Channels(GetParam().kind).LocalTable) {
    // Only the blocked direction of that kind is refused.
    EXPECT_EQ(GetParam().write ? entry.WriteRefused : entry.ReadRefused, true);
    EXPECT_EQ(GetParam().write ? entry.ReadRefused : entry.WriteRefused, false);
    if (!GetParam().write) {
      EXPECT_TRUE(entry.Value.isEmpty()) << "a channel that cannot be read has no value";
    }
  }
  // The Asynchronous read group is subscribed when it exists; without it nothing is to subscribe.
  EXPECT_EQ(connection.AsyncConnection() != 0, std::string(GetParam().group) != "ASynchronous");
  EXPECT_FALSE(Logged("Failed to set up IDataObject advise callback"));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupFailureTest,
    ::testing::Values(GroupFailureCase{"ASynchronous", "Асинхронные-Чтение", ChannelKind::Asynchronous, false},
                      GroupFailureCase{"AsincWrite", "Асинхронные-Запись", ChannelKind::Asynchronous, true},
                      GroupFailureCase{"ASynchronousLoaded", "Асинх.загр.-Чтение", ChannelKind::AsynchronousLoaded, false},
                      GroupFailureCase{"AsincWriteLoaded", "Асинх.загр.-Запись", ChannelKind::AsynchronousLoaded, true},
                      GroupFailureCase{"Synchronous", "Синхронные-Чтение", ChannelKind::Synchronous, false},
                      GroupFailureCase{"SincWrite", "Синхронные-Запись", ChannelKind::Synchronous, true}),
    [](const auto& info) { return std::string(info.param.group); });

// A strict server that does not know one item refuses that item alone.
struct ItemFailureCase {
  const char* missingItem;
  const char* label;
  const char* group;
  ChannelKind kind;
  bool write;
};

class ItemFailureTest : public test::OpcClientTest, public ::testing::WithParamInterface<ItemFailureCase> {};

TEST_P(ItemFailureTest, LeavesTheItemOutAndCreatesEverythingElse) {
  std::vector<std::string> known;
  // All items for 3 entries per list except the missing one: 18 - 1 = 17 channels added.
  for (const char* prefix : {"A", "X", "L", "Y", "S", "Z"}) {
    for (int i = 0; i < 3; ++i) {
      const std::string item = prefix + std::to_string(i);
      if (item != GetParam().missingItem) known.push_back(item);
    }
  }
  UseStrictEngine(known);
  LoadLists(state, test::Entries("A", "X", 3), test::Entries("L", "Y", 3), test::Entries("S", "Z", 3));

  ConnectWithChannels();

  for (const char* group : {"ASynchronous", "AsincWrite", "ASynchronousLoaded", "AsincWriteLoaded", "Synchronous", "SincWrite"}) {
    ASSERT_TRUE(EngineGroup(group)) << group;
    EXPECT_EQ(EngineGroup(group)->itemCount, std::string(group) == GetParam().group ? 2u : 3u) << group;
  }
  EXPECT_EQ(Lines(std::string("Невозможно добавить канал ") + GetParam().missingItem + " в гр.\"" + GetParam().label +
                  "\""),
            1u);
  EXPECT_EQ(Lines("Добавлено 17 каналов"), 1u);
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_TRUE(exchangeTimer->Enabled());
  for (const ChannelKind kind : kChannelKinds) {
    const std::vector<ChannelEntry>& table = state.Channels(kind).LocalTable;
    for (uint32_t i = 0; i < table.size(); ++i) {
      // Only entry 1 of the affected kind is refused, in the failing group's direction; its handle
      // for that direction stays 0.
      const bool refusedRead = kind == GetParam().kind && i == 1 && !GetParam().write;
      const bool refusedWrite = kind == GetParam().kind && i == 1 && GetParam().write;
      EXPECT_EQ(table[i].ReadRefused, refusedRead) << SectionName(kind) << i;
      EXPECT_EQ(table[i].WriteRefused, refusedWrite) << SectionName(kind) << i;
      EXPECT_EQ(table[i].ReadHandle != 0, !refusedRead) << SectionName(kind) << i;
      EXPECT_EQ(table[i].WriteHandle != 0, !refusedWrite) << SectionName(kind) << i;
      if (refusedRead) {
        EXPECT_TRUE(table[i].Value.isEmpty()) << "a channel that cannot be read has no value";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemFailureTest,
    ::testing::Values(ItemFailureCase{"A1", "Асинхронные-Чтение", "ASynchronous", ChannelKind::Asynchronous, false},
                      ItemFailureCase{"X1", "Асинхронные-Запись", "AsincWrite", ChannelKind::Asynchronous, true},
                      ItemFailureCase{"L1", "Асинх.загр.-Чтение", "ASynchronousLoaded", ChannelKind::AsynchronousLoaded, false},
                      ItemFailureCase{"Y1", "Асинх.загр.-Запись", "AsincWriteLoaded", ChannelKind::AsynchronousLoaded, true},
                      ItemFailureCase{"S1", "Синхронные-Чтение", "Synchronous", ChannelKind::Synchronous, false},
                      ItemFailureCase{"Z1", "Синхронные-Запись", "SincWrite", ChannelKind::Synchronous, true}),
    [](const auto& info) { return std::string(info.param.missingItem); });

TEST_P(OpcConnectionOverServersTest, TheStatusCallTellsALiveServerFromALostOne) {
  ASSERT_TRUE(connection.ConnectOpc());
  EXPECT_TRUE(connection.ServerAnswers());

  // One failed status call reads as no answer and the next succeeds again; a killed server no
  // longer answers.
  server->FailNext("GetStatus", 1, E_FAIL);
  EXPECT_FALSE(connection.ServerAnswers());
  EXPECT_TRUE(connection.ServerAnswers());

  server->Kill();
  EXPECT_FALSE(connection.ServerAnswers());
}

TEST_P(OpcConnectionOverServersTest, ItemsAreAddedAThousandToACall) {
  SizeDiagnosticSet(state, {"D0=", "D1="});
  // 2500 read + 2500 write items + 2 diagnostic = 5002 channels.
  LoadLists(state, test::Entries("A", "X", 2500), {}, {});

  ConnectWithChannels();

  std::map<std::string, std::vector<size_t>> callSizes;
  std::vector<uint32_t> clientHandles;
  for (const test::RecordedCall& call : factory.calls().adds) {
    callSizes[call.group].push_back(call.handles.size());
    if (call.group == "ASynchronous") clientHandles.insert(clientHandles.end(), call.handles.begin(), call.handles.end());
  }
  // At most 1000 items per AddItems call: 1000, 1000, 500.
  EXPECT_EQ(callSizes["ASynchronous"], (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(callSizes["AsincWrite"], (std::vector<size_t>{1000, 1000, 500}));
  ASSERT_EQ(clientHandles.size(), 2500u);
  // Client handles equal the table indices and continue across calls.
  for (uint32_t i = 0; i < 2500; ++i) ASSERT_EQ(clientHandles[i], i);
  EXPECT_EQ(Lines("Добавлено 5002 каналов"), 1u);
  std::set<uint32_t> readHandles, writeHandles;
  for (const ChannelEntry& entry : state.Asynchronous.LocalTable) {
    readHandles.insert(entry.ReadHandle);
    writeHandles.insert(entry.WriteHandle);
  }
  EXPECT_EQ(readHandles.size(), 2500u);
  EXPECT_FALSE(readHandles.contains(0));
  EXPECT_EQ(writeHandles.size(), 2500u);
  EXPECT_FALSE(writeHandles.contains(0));
}

TEST_F(OpcConnectionTest, AnItemRefusedInALaterCallLeavesOnlyItselfOut) {
  std::vector<std::string> known;
  for (const std::string& entry : test::Entries("A", "X", 2500)) {
    const size_t equals = entry.find('=');
    // Every source and destination is known except A1500, which falls in the second call, covering
    // 1000..1999.
    if (entry.substr(0, equals) != "A1500") known.push_back(entry.substr(0, equals));
    known.push_back(entry.substr(equals + 1));
  }
  UseStrictEngine(known);
  LoadLists(state, test::Entries("A", "X", 2500), {}, {});

  ConnectWithChannels();

  EXPECT_EQ(Lines("Невозможно добавить канал A1500 в гр.\"Асинхронные-Чтение\""), 1u);
  const auto& table = state.Asynchronous.LocalTable;
  // Only index 1500 lacks a read handle; 2499 + 2500 = 4999 channels.
  for (uint32_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i].ReadHandle != 0, i != 1500) << i;
  EXPECT_EQ(EngineGroup("ASynchronous")->itemCount, 2499u);
  EXPECT_EQ(EngineGroup("AsincWrite")->itemCount, 2500u);
  EXPECT_EQ(Lines("Добавлено 4999 каналов"), 1u);
  EXPECT_TRUE(state.GroupsCreated);
}

// The server refused the call, not an item: its first item is named, and the group takes no more.
TEST_F(OpcConnectionTest, AFailedAddItemsCallLeavesItsGroupWithoutItemsAndTheOthersAreCreated) {
  LoadLists(state, test::Entries("A", "X", 3), {}, test::Entries("S", "Z", 2));
  ASSERT_TRUE(connection.ConnectOpc());
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  // The next AddItems fails; the test expects it to be the asynchronous read group's call, naming
  // only its first item, A0.
  engine->FailNext("AddItems", 1, E_FAIL);

  connection.CreateChannelGroups();

  EXPECT_EQ(Lines("Невозможно добавить канал A0 в гр.\"Асинхронные-Чтение\""), 1u);
  EXPECT_FALSE(Logged("Невозможно добавить канал A1"));
  EXPECT_EQ(EngineGroup("ASynchronous")->itemCount, 0u);
  // All three read entries are refused; 3 write + 2 + 2 = 7 channels.
  for (const ChannelEntry& entry : state.Asynchronous.LocalTable) EXPECT_TRUE(entry.ReadRefused);
  EXPECT_EQ(EngineGroup("AsincWrite")->itemCount, 3u);
  EXPECT_EQ(EngineGroup("SincWrite")->itemCount, 2u);
  EXPECT_EQ(Lines("Добавлено 7 каналов"), 1u);
  EXPECT_TRUE(state.GroupsCreated);
}

// A refusal is logged when it starts: not again at the re-creations while the item stays refused,
// again once it was added in between.
TEST_F(OpcConnectionTest, ARefusedItemIsLoggedOncePerRunOfRefusals) {
  const std::vector<std::string> withoutA2 = {"A0", "A1", "A3", "X0", "X1", "X2", "X3"};
  const std::string line = "Невозможно добавить канал A2 в гр.\"Асинхронные-Чтение\"";
  UseStrictEngine(withoutA2);
  LoadLists(state, test::Entries("A", "X", 4), {}, {});
  ConnectWithChannels();
  ASSERT_EQ(Lines(line), 1u);

  // Each round releases with a 1000 ms wait, puts a strict engine behind the next session and
  // reconnects; the peer flag is still set, so groups are rebuilt.
  const auto recreate = [&](const std::vector<std::string>& known) {
    connection.ReleaseOpc(milliseconds(1000));
    UseStrictEngine(known);
    connection.ReconnectOpc();
    ASSERT_TRUE(state.GroupsCreated);
  };
  recreate(withoutA2);
  // Still refused, so no new line.
  EXPECT_EQ(Lines(line), 1u);
  EXPECT_TRUE(state.Asynchronous.LocalTable[2].ReadRefused);

  std::vector<std::string> all = withoutA2;
  all.push_back("A2");
  recreate(all);
  // Once A2 is known it is added again, its refusal flag cleared and a handle set.
  EXPECT_FALSE(state.Asynchronous.LocalTable[2].ReadRefused);
  EXPECT_NE(state.Asynchronous.LocalTable[2].ReadHandle, 0u);
  EXPECT_EQ(EngineGroup("ASynchronous")->itemCount, 4u);

  recreate(withoutA2);
  // A refusal after a successful add starts a new run and writes the line again.
  EXPECT_EQ(Lines(line), 2u);
}

TEST_F(OpcConnectionTest, RecreatingTheGroupsTakesTheItemsOfTheListsInUse) {
  LoadLists(state, test::Entries("A", "X", 2), {}, test::Entries("S", "Z", 1));
  ConnectWithChannels();
  // A0 is kept; B0 and B1 are new asynchronous entries.
  LoadLists(state, {"B0=Y0", "A0=X0", "B1=Y1"}, {}, test::Entries("S", "Z", 1));

  connection.RecreateChannelGroups();

  EXPECT_EQ(EngineGroup("ASynchronous")->itemCount, 3u);
  EXPECT_EQ(EngineGroup("ASynchronous")->subscriptionCount, 1u);
  EXPECT_EQ(engine->Groups().size(), 5u) << "the old channel groups are gone";
  EXPECT_TRUE(engine->Get("B1"));
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_EQ(Lines("Добавлено 8 каналов"), 1u);
  // 2 + 2 + 1 + 1 = 6 on the first creation, 3 + 3 + 1 + 1 = 8 after recreating.
  EXPECT_EQ(Lines("Добавлено 6 каналов"), 1u);
}

TEST_F(OpcConnectionTest, ReleaseRemovesTheChannelGroupsAndWaits) {
  SizeDiagnosticSet(state, {"D0=", "D1="});
  LoadLists(state, test::Entries("A", "X", 2), test::Entries("L", "Y", 2), test::Entries("S", "Z", 2));
  ConnectWithChannels();
  connection.AdviseLoadedGroup(LoadedSubscription::Master);
  // Holding the server keeps the session's groups visible in the engine after release.
  std::shared_ptr<OpcServer> held = connection.Server();  // keeps the session open to look at it
  const SteadyTime before = clock.SteadyNow();

  connection.ReleaseOpc(milliseconds(1000));

  // The channel groups are removed; Diagnostic remains only in the held session.
  EXPECT_THAT(EngineGroupNames(), ElementsAre("Diagnostic"));
  EXPECT_FALSE(connection.Server());
  EXPECT_FALSE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_FALSE(state.GroupsCreated);
  // The manual clock advanced by at least the requested 1000 ms.
  EXPECT_GE(clock.SteadyNow() - before, milliseconds(1000));
  EXPECT_NE(connection.AsyncConnection(), 0u);
}

TEST_F(OpcConnectionTest, ReconnectRebuildsTheGroupsWhenThePeerIsConnected) {
  LoadLists(state, test::Entries("A", "X", 2), {}, {});
  ConnectWithChannels();
  connection.ReleaseOpc(milliseconds(1000));
  ASSERT_EQ(engine->SessionCount(), 0u);

  // ConnectWithChannels left the peer flag set, so the groups are rebuilt.
  connection.ReconnectOpc();

  EXPECT_TRUE(connection.Server());
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_EQ(engine->SessionCount(), 1u);
  EXPECT_THAT(EngineGroupNames(),
              UnorderedElementsAre("Diagnostic", "ASynchronous", "AsincWrite", "Synchronous", "SincWrite"));
}

TEST_F(OpcConnectionTest, ReconnectWithoutThePeerCreatesOnlyTheDiagnosticGroup) {
  LoadLists(state, test::Entries("A", "X", 2), {}, {});

  // The peer flag was never set, so only Diagnostic is created.
  connection.ReconnectOpc();

  EXPECT_THAT(EngineGroupNames(), ElementsAre("Diagnostic"));
  EXPECT_FALSE(state.GroupsCreated);
}

// Each instance is named by ServerKindName.
INSTANTIATE_TEST_SUITE_P(Servers, OpcConnectionOverServersTest, ::testing::ValuesIn(test::TestServerKinds()),
                         test::ServerKindName);

}  // namespace
}  // namespace velkaro
