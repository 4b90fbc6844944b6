// The test bench of the OPC client: a gateway state with its log in a temporary directory, a
// hand-moved clock and event loop, and an OPC server (opc_test_server.h) reached through a
// recording factory, with the OpcConnection and OpcIo under test on top. OpcClientTest serves
// the simulator engine in this process, which its tests may also look into; the tests of
// OpcClientOverServersTest run once for every kind of server the platform has (on Windows, the
// COM simulator in another process as well) and reach it only through the server interface.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway_state.h"
#include "gateway/opc_connection.h"
#include "gateway/opc_io.h"
#include "tests/gateway/opc_test_server.h"
#include "tests/gateway/recording_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/temp_dir.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/sim_server_registry.h"
#include "log/event_log.h"

namespace velkaro::test {

inline constexpr char kTestProgId[] = "Test.OPC_Server";

// "<prefix>0=<dest>0", "<prefix>1=<dest>1", ...
std::vector<std::string> Entries(const std::string& prefix, const std::string& dest, size_t count);

// The log's lines, decoded to UTF-8, without line ends.
std::vector<std::string> LogLines(const EventLog& log);
// How many lines end with " " + utf8Message (an event or trace line carrying that message).
size_t CountLines(const EventLog& log, const std::string& utf8Message);

// Gives the state these channel lists, as the peer link would deliver them.
void LoadLists(GatewayState& state, const std::vector<std::string>& asynchronous,
               const std::vector<std::string>& loaded, const std::vector<std::string>& synchronous);

class OpcClientTest : public ::testing::Test {
 protected:
  explicit OpcClientTest(TestServerKind kind = TestServerKind::InProcess);
  void SetUp() override;

  // Replaces the engine under the ProgID by a strict one that knows only these item IDs.
  void UseStrictEngine(const std::vector<std::string>& knownItems);
  // ConnectOpc, TcpConnected set, CreateChannelGroups; fails the test when not connected.
  void ConnectWithChannels();
  // Names of the groups the engine holds for open sessions, in its order.
  std::vector<std::string> EngineGroupNames() const;
  std::optional<opcsim::SimGroupInfo> EngineGroup(const std::string& name) const;
  // Delivers the notifications due now.
  void Tick() { engine->Tick(clock.SteadyNow()); }
  size_t Lines(const std::string& utf8Message) const { return CountLines(log, utf8Message); }
  // Whether a line holds the text anywhere.
  bool Logged(const std::string& utf8Text) const;

  // Marks channels [first, first + count) of kind as received with the values 100 + i.
  void Receive(ChannelKind kind, size_t first, size_t count);
  // The channels of kind whose received values wait to be written.
  std::vector<size_t> ChangedChannels(ChannelKind kind) const;
  std::vector<uint32_t> WriteHandles(ChannelKind kind, size_t first, size_t count) const;
  // The server handles of every Write call so far, in order.
  std::vector<uint32_t> WrittenHandles() const;
  // The item's value in the server as a number; -1 when it has none.
  double ItemValue(const std::string& item) const;
  // Makes the Write call with this 0-based index (over all groups) fail with E_FAIL.
  void FailWriteCall(size_t index);

  TempDir dir;
  ManualClock clock;
  ManualEventLoop loop{clock};
  EventLog log{dir.File("VELKARO.LOG"), clock};
  GatewayState state;
  std::shared_ptr<opcsim::SimEngine> engine;
  opcsim::SimServerRegistry registry;
  std::unique_ptr<OpcTestServer> server;
  RecordingFactory factory{server->Factory(), clock};
  std::unique_ptr<Timer> exchangeTimer = loop.CreateTimer([] {});
  int connectedCalls = 0;
  int peerDisconnects = 0;
  OpcConnection connection{state, log, clock, loop, factory, *exchangeTimer, [this] { ++connectedCalls; }};
  OpcIo io{state, log, clock, connection, [this] { ++peerDisconnects; }};
};

class OpcClientOverServersTest : public OpcClientTest, public ::testing::WithParamInterface<TestServerKind> {
 protected:
  OpcClientOverServersTest() : OpcClientTest(GetParam()) {}
};

// The test name suffix of a server kind.
std::string ServerKindName(const ::testing::TestParamInfo<TestServerKind>& info);

}  // namespace velkaro::test
