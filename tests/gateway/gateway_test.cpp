// The gateway's main module: start-up, its stops, supervision and the peer link's mode handler.
#include "gateway/gateway.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "tests/gateway/single_gateway_fixture.h"
#include "tests/gateway/opc_client_fixture.h"
#include "tests/support/raw_section_peer.h"
#include "tests/support/raw_tcp.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

constexpr char kStartLine[] = "Пуск программы";
constexpr char kStopLine[] = "Останов программы";
constexpr char kSlaveStepLine[] = "Получены первые значения загружаемых каналов";

// Whether a log line carries message (marked lines put " **********" after it).
bool Carries(const std::string& line, const std::string& message) { return line.find(message) != std::string::npos; }

TEST(GatewayStartTest, MissingConfigurationFileWarnsAndEndsWithAnEmptyLog) {
  TempDir dir;
  ManualClock clock;
  GatewayHost host(clock, dir, HostSpec{"Gateway", 0, 0, "", ""}, /*writeConfig=*/false);

  host.gateway().Start();

  EXPECT_EQ(host.notice.notices,
            (std::vector<RecordingNotice::Notice>{{false, "Отсутствует INI-файл!\n" + dir.File("Gateway.INI")}}));
  EXPECT_EQ(host.gateway().ExitCode(), ExitStatus::NoConfiguration);
  EXPECT_EQ(host.loop.ExitCode(), static_cast<int>(ExitStatus::NoConfiguration));
  EXPECT_TRUE(host.gateway().Stopping());
  const std::string logFile = host.gateway().Log().FileName();
  EXPECT_TRUE(std::filesystem::is_regular_file(logFile));
  EXPECT_EQ(ReadWholeFile(logFile), "");
  EXPECT_TRUE(host.factory.calls().creates.empty());
  EXPECT_FALSE(host.gateway().SupervisionTimer().Enabled());
  EXPECT_EQ(host.gateway().Link().Mode(), LinkMode::Stopped);
}

// The box names the file it misses in UTF-8, whatever the platform's narrow paths are: a folder
// name whose letters differ between UTF-8 and the ANSI code pages shows as typed.
TEST(GatewayStartTest, MissingConfigurationFileIsNamedOnALineOfItsOwn) {
  TempDir dir;
  ManualClock clock;
  GatewayHost host(clock, dir, HostSpec{"Gateway", 0, 0, "", ""}, /*writeConfig=*/false);
  const std::filesystem::path folder = dir.path() / PathFromUtf8("Schlüssel");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::filesystem::path config = folder / "velkaro.INI";
  RecordingNotice notice;
  Gateway gateway(clock, host.loop, host.factory, notice, config);

  gateway.Start();

  const std::string expected = "Отсутствует INI-файл!\n" + Utf8FromPath(config);
  EXPECT_EQ(notice.notices, (std::vector<RecordingNotice::Notice>{{false, expected}}));
  EXPECT_NE(expected.find("Schl\xC3\xBCssel"), std::string::npos);
}

TEST(GatewayStartTest, MissingConfigurationFileShowsNoStatusDisplay) {
  TempDir dir;
  ManualClock clock;
  GatewayHost host(clock, dir, HostSpec{"Gateway", 0, 0, "", ""}, /*writeConfig=*/false);
  int shown = 0;
  host.gateway().OnStatusDisplayStart([&] { ++shown; });

  host.gateway().Start();

  EXPECT_EQ(shown, 0);
}

TEST(GatewayStartTest, StatusDisplayAppearsOnceRightAfterTheStartLine) {
  TempDir dir;
  ManualClock clock;
  GatewayHost host(clock, dir, HostSpec{"Gateway", 0, 0, "", ""}, /*writeConfig=*/true, /*serveOpc=*/false);
  std::vector<std::vector<std::string>> logAtDisplay;
  host.gateway().OnStatusDisplayStart([&] { logAtDisplay.push_back(LogLines(host.gateway().Log())); });
  host.loop.Post([&] { host.gateway().Stop(); });

  host.gateway().Start();

  ASSERT_EQ(logAtDisplay.size(), 1u);
  ASSERT_EQ(logAtDisplay[0].size(), 1u);
  EXPECT_TRUE(Carries(logAtDisplay[0][0], kStartLine)) << logAtDisplay[0][0];
}

TEST(GatewayStartTest, StopDuringTheConnectLoopEndsTheStartUpAfterTheCurrentWait) {
  TempDir dir;
  ManualClock clock;
  GatewayHost host(clock, dir, HostSpec{"Gateway", 0, 0, "", ""}, /*writeConfig=*/true, /*serveOpc=*/false);
  // The operator's "Выход", handled by the dispatch inside the connect loop.
  host.loop.Post([&] { host.gateway().Stop(); });
  const SteadyTime started = clock.SteadyNow();

  host.gateway().Start();

  EXPECT_EQ(host.factory.calls().creates.size(), 1u);
  EXPECT_EQ(clock.SteadyNow() - started, 2000ms);  // the one wait after the failed attempt
  EXPECT_TRUE(host.gateway().Opc().StopConnecting());
  EXPECT_EQ(host.gateway().ExitCode(), ExitStatus::Orderly);
  EXPECT_EQ(host.loop.ExitCode(), static_cast<int>(ExitStatus::Orderly));
  EXPECT_FALSE(host.gateway().SupervisionTimer().Enabled());
  EXPECT_EQ(host.gateway().Link().Mode(), LinkMode::Stopped);
  EXPECT_TRUE(host.notice.notices.empty());

  const std::vector<std::string> lines = LogLines(host.gateway().Log());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(Carries(lines[0], kStartLine)) << lines[0];
  EXPECT_TRUE(Carries(lines[1], "Невозможно создать сервер OPC")) << lines[1];
  EXPECT_TRUE(Carries(lines[2], kStopLine)) << lines[2];
}

std::string Count(uint32_t count) {
  return {static_cast<char>(count >> 24), static_cast<char>(count >> 16), static_cast<char>(count >> 8),
          static_cast<char>(count)};
}

struct BrokenListCase {
  const char* label;
  std::string answer;
};

void PrintTo(const BrokenListCase& c, std::ostream* out) { *out << c.label; }

class GatewayBrokenListTest : public ::testing::TestWithParam<BrokenListCase> {};

// A host without lists of its own whose peer's SECTION answer breaks off: neither a short list
// nor a conflict. The lists stay as they were, one line tells, and the next search asks again.
TEST_P(GatewayBrokenListTest, BrokenSectionAnswerLeavesTheListsAndTheNextSearchAsksAgain) {
  TempDir dir;
  ManualClock clock;
  RawSectionPeer peer(GetParam().answer);
  GatewayHost host(clock, dir, HostSpec{"Gateway", FreePort(), peer.Port(), "", ""});

  host.gateway().Start();

  EXPECT_EQ(host.Lines("Ошибка получения списка каналов Asynchronous по TCP/IP"), 1u);
  for (const ChannelKind kind : kChannelKinds) EXPECT_EQ(host.state().Channels(kind).List.size(), 0u);
  EXPECT_EQ(host.gateway().Link().Mode(), LinkMode::Searching);
  EXPECT_TRUE(host.gateway().Link().SearchTimer().Enabled());
  EXPECT_FALSE(Has(host.state().StatusFlags, StatusFlag::TcpConnected));
  EXPECT_FALSE(host.gateway().ExchangeTimer().Enabled());
  EXPECT_FALSE(host.Logged("Добавлено"));
  host.FireSupervision();
  EXPECT_FALSE(host.gateway().Stopping());
  EXPECT_FALSE(host.Logged("Ошибка в INI-файлах"));
  EXPECT_TRUE(host.notice.notices.empty());

  // Every search finds the peer and its answer broken again: one run, logged once.
  const std::string connected = "Установлено соединение по TCP/IP с 127.0.0.1";
  for (int search = 0; search < 3; ++search) {
    EXPECT_TRUE(host.loop.FireTimer(host.gateway().Link().SearchTimer()));
    EXPECT_EQ(host.gateway().Link().Mode(), LinkMode::Searching);
  }
  EXPECT_EQ(host.Lines("Ошибка получения списка каналов Asynchronous по TCP/IP"), 1u);
  EXPECT_EQ(host.Lines(connected), 1u);

  peer.Answer(Count(2) + "P=Q\r\nR=S\r\n");
  EXPECT_TRUE(host.loop.FireTimer(host.gateway().Link().SearchTimer()));

  for (const ChannelKind kind : kChannelKinds)
    EXPECT_EQ(host.state().Channels(kind).List, (std::vector<std::string>{"P=Q", "R=S"})) << SectionName(kind);
  EXPECT_EQ(host.gateway().Link().Mode(), LinkMode::Connected);
  EXPECT_TRUE(Has(host.state().StatusFlags, StatusFlag::TcpConnected));
  EXPECT_TRUE(host.gateway().ExchangeTimer().Enabled());
  EXPECT_EQ(host.Lines("Ошибка получения списка каналов Asynchronous по TCP/IP"), 1u);
  // The lists arrived: the connection is reported, and a later break starts a run of its own.
  EXPECT_EQ(host.Lines(connected), 2u);
  peer.Answer(GetParam().answer);
  host.gateway().LinkModeChanged(LinkMode::Connected);
  EXPECT_EQ(host.Lines("Ошибка получения списка каналов Asynchronous по TCP/IP"), 2u);
  EXPECT_EQ(host.Lines(connected), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GatewayBrokenListTest,
    ::testing::Values(BrokenListCase{"FewerEntriesThanCounted", Count(5) + "A=B\r\nC=D\r\n"},
                      BrokenListCase{"CountTheLinkRefuses", Count(2000000000)}),
    [](const auto& info) { return std::string(info.param.label); });

// Clients that trickle their requests past the read time-out, in two supervision ticks running:
// the cuts are one run, logged once.
TEST(GatewayCutTest, CutIncomingExchangesAreLoggedOncePerRun) {
  TempDir dir;
  ManualClock clock;
  HostSpec setup{"Gateway", FreePort(), FreePort(), "", ""};
  setup.readTimeout = 300;
  GatewayHost host(clock, dir, setup);
  host.gateway().Start();
  ASSERT_NE(host.gateway().Link().ListeningPort(), 0);
  const auto trickledRequest = [&] {
    TcpSocket client = RawConnect(setup.localPort);
    std::string greeting;
    ASSERT_EQ(client.ReadLine(greeting, kTestWait), IoOutcome::Ok);
    for (const char byte : std::string("VALUES\r\n")) {
      static_cast<void>(client.SendAll(std::string(1, byte), kTestWait));  // the gateway may cut it off
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(ReadAll(client).bytes.empty());
  };
  const std::string line = "Прервано входящее соединение по TCP/IP: запрос или ответ не передан вовремя";

  host.FireSupervision();
  EXPECT_EQ(host.Lines(line), 0u);
  trickledRequest();
  host.FireSupervision();
  EXPECT_EQ(host.Lines(line), 1u);
  trickledRequest();
  host.FireSupervision();
  EXPECT_EQ(host.Lines(line), 1u);
  EXPECT_EQ(host.gateway().Link().Cuts().incoming, 2u);
}

// Connections refused while every slot is held, as a flood that reconnects in rounds makes them:
// refusals a few ticks apart are one run, logged once, also when another line came between; a
// refusal after a whole quiet starts the next run. Refusals for the address make runs of their own.
TEST(GatewayRefusalTest, ConnectionsRefusedForLackOfRoomAreLoggedOncePerRun) {
  TempDir dir;
  ManualClock clock;
  HostSpec setup{"Gateway", FreePort(), FreePort(), "", ""};
  setup.readTimeout = 60000;  // the held connections wait for their command all through the test
  GatewayHost host(clock, dir, setup);
  host.gateway().Start();
  ASSERT_NE(host.gateway().Link().ListeningPort(), 0);
  std::vector<TcpSocket> held;
  for (size_t i = 0; i < PeerLink::kMaxConnections; ++i) {
    held.push_back(RawConnect(setup.localPort));
    std::string greeting;
    ASSERT_EQ(held.back().ReadLine(greeting, kTestWait), IoOutcome::Ok) << i;
  }
  const auto refused = [&](const std::string& localAddress) {
    const auto before = host.gateway().Link().RefusedConnections();
    TcpSocket client = RawConnect(setup.localPort, localAddress);
    EXPECT_TRUE(ReadAll(client).bytes.empty());
    const auto counted = [&] {
      const auto now = host.gateway().Link().RefusedConnections();
      return now.overCapacity + now.unknownPeers > before.overCapacity + before.unknownPeers;
    };
    ASSERT_TRUE(WaitUntil(counted, kTestWait));
  };
  const std::string overCapacity = "Отклонено соединение по TCP/IP: слишком много одновременных соединений";
  const std::string unknownPeer = "Отклонено соединение по TCP/IP с чужого адреса 127.0.0.2";

  refused("");
  host.FireSupervision();
  EXPECT_EQ(host.Lines(overCapacity), 1u);
  host.FireSupervision();
  clock.Advance(1s);
  refused("127.0.0.2");
  refused("");
  host.FireSupervision();
  EXPECT_EQ(host.Lines(unknownPeer), 1u);
  EXPECT_EQ(host.Lines(overCapacity), 1u);

  clock.Advance(GrowthWatch::kQuietEndingARun);
  refused("");
  host.FireSupervision();
  EXPECT_EQ(host.Lines(overCapacity), 2u);
  EXPECT_EQ(host.Lines(unknownPeer), 1u);
}

class GatewayTest : public SingleGatewayTest {};

TEST_F(GatewayTest, OwnListOfMoreThanAMillionChannelsIsRefusedAndStopsTheProgram) {
  Configure(ChannelSections(1000001, 1, 1), "");
  peer->Start();
  host->gateway().Start();

  EXPECT_EQ(host->Lines("Ошибка в INI-файле: в секции Asynchronous больше 1000000 каналов"), 1u);
  for (const ChannelKind kind : kChannelKinds) EXPECT_EQ(host->state().Channels(kind).List.size(), 0u);
  EXPECT_FALSE(host->gateway().ExchangeTimer().Enabled());
  ASSERT_EQ(host->gateway().Link().Error(), LinkError::IniConflict);

  host->FireSupervision();

  EXPECT_EQ(host->Lines("Ошибка в INI-файлах"), 1u);
  EXPECT_EQ(host->gateway().ExitCode(), ExitStatus::IniConflict);
}

TEST_F(GatewayTest, ConnectedPeerLoadsTheListsCreatesTheGroupsAndStartsTheExchange) {
  Configure("", ChannelSections(2, 2, 1));
  StartConnected();
  GatewayState& state = host->state();

  EXPECT_TRUE(host->Logged("Установлено соединение по TCP/IP с 127.0.0.1"));
  EXPECT_EQ(state.Asynchronous.List, Entries("Local.A", "Remote.A", 2));
  EXPECT_EQ(state.AsynchronousLoaded.List, Entries("Local.L", "Remote.L", 2));
  EXPECT_EQ(state.Synchronous.List, Entries("Local.S", "Remote.S", 1));
  EXPECT_EQ(state.AsynchronousLoaded.LocalTable.size(), 2u);
  EXPECT_EQ(state.StatusFlags & (Bit(StatusFlag::TcpConnected) | Bit(StatusFlag::PeerIniChannels) | Bit(StatusFlag::OwnIniChannels)),
            Bit(StatusFlag::TcpConnected) | Bit(StatusFlag::PeerIniChannels));

  std::vector<std::string> groups;
  for (const opcsim::SimGroupInfo& group : host->engine->Groups()) groups.push_back(group.name);
  EXPECT_EQ(groups, (std::vector<std::string>{"Diagnostic", "ASynchronous", "AsincWrite", "ASynchronousLoaded",
                                              "AsincWriteLoaded", "Synchronous", "SincWrite"}));
  EXPECT_TRUE(host->Logged("Добавлено 12 каналов"));  // 2 diagnostic items, each channel read and written
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_TRUE(host->gateway().ExchangeTimer().Enabled());
  EXPECT_EQ(host->gateway().ExchangeTimer().Interval(), 100ms);
}

struct ConflictCase {
  const char* label;
  bool ownLists;
  bool peerLists;
};

void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.label; }

class GatewayConflictTest : public SingleGatewayTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(GatewayConflictTest, ListsOnBothHostsOrOnNeitherStopTheProgram) {
  const std::string lists = ChannelSections(1, 1, 1);
  Configure(GetParam().ownLists ? lists : "", GetParam().peerLists ? lists : "");
  StartConnected();
  ASSERT_EQ(host->gateway().Link().Error(), LinkError::IniConflict);

  host->FireSupervision();

  EXPECT_EQ(host->Lines("Ошибка в INI-файлах"), 1u);
  EXPECT_EQ(host->state().StatusFlags & (Bit(StatusFlag::OwnIniChannels) | Bit(StatusFlag::PeerIniChannels) | Bit(StatusFlag::OpcConnected)),
            Bit(StatusFlag::OwnIniChannels) | Bit(StatusFlag::PeerIniChannels));
  EXPECT_EQ(host->notice.notices,
            (std::vector<RecordingNotice::Notice>{{true, "Ошибка в INI-файлах!!! Работа программы невозможна!"}}));
  EXPECT_EQ(host->gateway().ExitCode(), ExitStatus::IniConflict);
  EXPECT_EQ(host->loop.ExitCode(), static_cast<int>(ExitStatus::IniConflict));
  EXPECT_FALSE(host->gateway().Opc().Server());
  EXPECT_TRUE(host->gateway().Opc().StopConnecting());
  for (const std::string& line : LogLines(host->gateway().Log()))
    EXPECT_FALSE(Carries(line, kStopLine)) << line;
}

INSTANTIATE_TEST_SUITE_P(Lists, GatewayConflictTest,
                         ::testing::Values(ConflictCase{"Both", true, true}, ConflictCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GatewayTest, ReadErrorOfTheLinkSetsTheFlagAndReArmsTheAlignmentOnEveryTick) {
  Configure("", ChannelSections(1, 1, 1));
  StartConnected();
  EndTheAlignmentAsTheSlave();
  int refreshes = 0;
  host->state().OnStatusDisplay = [&](uint8_t) { ++refreshes; };

  peer->Stop();
  ByteBuffer stream;
  host->gateway().Link().RequestValues(stream);
  ASSERT_EQ(host->gateway().Link().Error(), LinkError::ReadError);
  host->FireSupervision();

  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpReadError));
  EXPECT_TRUE(host->state().AwaitFirstValues);
  EXPECT_EQ(refreshes, 1);
  host->FireSupervision();  // the error stands: its reaction repeats
  EXPECT_EQ(refreshes, 2);
}

TEST_F(GatewayTest, ConnectErrorOfTheLinkClearsTheConnectedFlag) {
  Configure("", ChannelSections(1, 1, 1));
  StartConnected();
  host->FireSupervision();
  ASSERT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpConnected));

  host->gateway().Link().Disconnect();
  host->FireSupervision();

  EXPECT_FALSE(Has(host->state().StatusFlags, StatusFlag::TcpConnected));
  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::OpcConnected));
}

TEST_F(GatewayTest, LostOpcServerIsReconnectedAndTheHostBecomesTheYoungerOne) {
  Configure("", ChannelSections(1, 1, 1));
  StartConnected();
  host->FireSupervision();
  clock.Advance(1h);
  // The peer started half an hour ago: younger than this host, until this host loses its server.
  const double peerUptime = 30.0 * 60 * 1000;
  ASSERT_GT(OwnUptimeNow(), peerUptime);

  host->engine->FailNext("Write", 1, opc::E_FAIL);
  host->FireSupervision();  // the diagnostic write fails: the server is released
  ASSERT_FALSE(host->gateway().Opc().Server());
  EXPECT_EQ(host->Lines("Нет соединения по OPC"), 0u);  // noticed by the next tick

  const LocalTime lossNoticed = clock.Now();
  host->FireSupervision();

  EXPECT_EQ(host->Lines("Нет соединения по OPC"), 1u);
  EXPECT_EQ(host->state().StartTime, lossNoticed);
  EXPECT_TRUE(host->gateway().Opc().Server());
  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::OpcConnected));
  EXPECT_EQ(host->factory.calls().creates.size(), 2u);
  EXPECT_EQ(host->Lines("Установлено соединение с OPC"), 2u);
  EXPECT_TRUE(host->state().GroupsCreated);
  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpConnected));  // the link was started again and found the peer

  host->FireSupervision();
  EXPECT_EQ(host->Lines("Нет соединения по OPC"), 1u);

  peer->Answer(MakeFrame(peerUptime));
  Exchange();
  EXPECT_LT(host->state().OwnUptime, host->state().PeerUptime);
  EXPECT_EQ(host->Lines(kSlaveStepLine), 1u);
  EXPECT_FALSE(host->state().AwaitFirstValues);
}

// While the peer is away no exchange reads the Synchronous channels, and with a single Diagnostic
// item no diagnostic write meets the server either: its status, asked once a second, tells
// supervision that it is gone.
TEST_F(GatewayTest, AServerThatDiedIsNoticedByItsStatusWhateverTheConfiguration) {
  Configure("", ChannelSections(2, 0, 1), "", "[Diagnostic]\r\nGateway.Status=0\r\n");
  StartConnected();
  peer->Stop();
  Exchange();
  host->FireSupervision();
  ASSERT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpReadError));
  const size_t asked = host->factory.calls().statusCalls.size();

  host->engine->DropSessions();  // the server's process is gone: every call of the gateway fails
  const SteadyTime died = clock.SteadyNow();
  while (host->Lines("Нет соединения по OPC") == 0 && clock.SteadyNow() - died < 2s) {
    Exchange();
    host->FireSupervision();
  }

  EXPECT_EQ(host->Lines("Нет соединения по OPC"), 1u);
  ASSERT_GT(host->factory.calls().statusCalls.size(), asked);
  EXPECT_LE(host->factory.calls().statusCalls[asked] - died, 1s);
  EXPECT_EQ(host->factory.calls().creates.size(), 2u);
  EXPECT_TRUE(host->gateway().Opc().Server());
  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::OpcConnected));
  // Asked once a second, not at every tick.
  const std::vector<SteadyTime>& calls = host->factory.calls().statusCalls;
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i] - calls[i - 1], 1s) << i;
}

// A failed read recovers the server; the supervision timer falls due while that recovery's release
// waits, so its tick runs in the release's dispatch and finds no server. The tick leaves the
// recovery to the read: one new connection, with groups of its own, through which a received
// value is written.
TEST_F(GatewayTest, ASupervisionTickInsideAFailedReadsRecoveryLeavesTheRecoveryToIt) {
  Configure("", ChannelSections(1, 1, 1));
  StartConnected();
  EndTheAlignmentAsTheSlave();

  host->engine->FailNext("Read", 1, opc::E_FAIL);
  host->loop.Post([&] { host->FireSupervision(); });
  Exchange();

  EXPECT_EQ(host->Lines("Невозможно прочитать один из синхр. каналов!"), 1u);
  EXPECT_EQ(host->Lines("Нет соединения по OPC"), 1u);
  EXPECT_EQ(host->factory.calls().creates.size(), 2u);
  EXPECT_EQ(host->Lines("Добавлено 2 каналов"), 0u) << "a connection over the groups of the one before";
  EXPECT_TRUE(Has(host->state().StatusFlags, StatusFlag::OpcConnected));
  EXPECT_TRUE(host->state().GroupsCreated);

  peer->Answer(MakeFrame(OwnUptimeNow() + 60000, {{61, 0}}));
  Exchange();
  EXPECT_EQ(host->Value("Remote.A0"), 61);
}

// A stop handled in the dispatch of a failed read's recovery ends it: no new connection.
TEST_F(GatewayTest, AStopDuringAFailedReadsRecoveryConnectsNoMore) {
  Configure("", ChannelSections(1, 1, 1));
  StartConnected();

  host->engine->FailNext("Read", 1, opc::E_FAIL);
  host->loop.Post([&] { host->gateway().Stop(); });
  Exchange();

  EXPECT_TRUE(host->gateway().Stopping());
  EXPECT_EQ(host->factory.calls().creates.size(), 1u);
  EXPECT_FALSE(host->gateway().Opc().Server());
}

}  // namespace
}  // namespace velkaro::test
