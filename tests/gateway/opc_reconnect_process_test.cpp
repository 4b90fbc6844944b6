// The OPC client against a real simulator process: a killed server is noticed by the next read,
// the connection is dropped and rebuilt once a new server serves the ProgID, and the rebuilt
// subscription delivers again. Real processes need real waits; each one is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "gateway/opc_connection.h"
#include "gateway/opc_io.h"
#include "opc/sim/sim_client.h"
#include "tests/gateway/opc_client_fixture.h"
#include "tests/support/child_process.h"

namespace velkaro {
namespace {

// The gateway's OPC client is tested in the OPC interface's own vocabulary.
using namespace opc;

using namespace std::chrono_literals;

constexpr char kProgId[] = "Velkaro.Reconnect_Test";
constexpr auto kStartWait = 10s;
constexpr auto kDeliveryWait = 10s;

class OpcReconnectProcessTest : public ::testing::Test {
 protected:
  OpcReconnectProcessTest() {
    state.settings.ServerProgID = kProgId;
    EXPECT_TRUE(log.Open());
  }

  std::unique_ptr<test::ChildProcess> StartSimulator() {
    auto simulator = std::make_unique<test::ChildProcess>(
        VELKARO_OPCSIM_PROGRAM, std::vector<std::string>{"serve", kProgId},
        std::vector<std::string>{"VELKARO_OPC_DIR=" + registryDir.path().string()});
    if (!simulator->started() || !simulator->WaitForOutput("serving", kStartWait)) return nullptr;
    return simulator;
  }

  test::TempDir dir;
  test::TempDir registryDir;
  test::ManualClock clock;
  test::ManualEventLoop loop{clock};
  EventLog log{dir.File("VELKARO.LOG"), clock};
  GatewayState state;
  opc::sim::SimOpcServerFactory factory{
      loop, opc::sim::RegistryEnvironment{.opcDir = registryDir.path().string(), .runtimeDir = {}, .uid = 0}};
  std::unique_ptr<Timer> exchangeTimer = loop.CreateTimer([] {});
  OpcConnection connection{state, log, clock, loop, factory, *exchangeTimer, [] {}};
  OpcIo io{state, log, clock, connection, [] {}};
};

TEST_F(OpcReconnectProcessTest, AKilledSimulatorIsDetectedAndReconnectedWhenItComesBack) {
  // The synchronous channel writes the item the asynchronous channel reads, so a write comes back
  // as a data change.
  test::LoadLists(state, {"Z0=W0"}, {}, {"S0=Z0"});
  std::unique_ptr<test::ChildProcess> simulator = StartSimulator();
  ASSERT_TRUE(simulator);
  ASSERT_TRUE(connection.ConnectOpc());
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  connection.CreateChannelGroups();
  ASSERT_TRUE(state.GroupsCreated);

  simulator->Kill();
  // Brings the server back from inside the connect loop, once an attempt has failed.
  std::function<void()> restartAfterFailure = [&] {
    if (test::CountLines(log, "Невозможно создать сервер OPC") == 0) return loop.Post(restartAfterFailure);
    simulator = StartSimulator();
  };
  loop.Post(restartAfterFailure);
  io.ReadSynchronous();

  ASSERT_TRUE(simulator);
  EXPECT_EQ(test::CountLines(log, "Невозможно прочитать один из синхр. каналов!"), 1u);
  EXPECT_EQ(test::CountLines(log, "Невозможно создать сервер OPC"), 1u);
  EXPECT_EQ(test::CountLines(log, "Установлено соединение с OPC"), 2u);
  EXPECT_TRUE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_TRUE(state.GroupsCreated);

  state.Synchronous.IncomingTable[0].Value = 42.0;
  state.Synchronous.IncomingTable[0].Changed = 1;
  io.WriteChanged(ChannelKind::Synchronous);
  EXPECT_EQ(test::CountLines(log, "Невозможно записать в один из синхр. каналов!"), 0u);

  const auto deadline = std::chrono::steady_clock::now() + kDeliveryWait;
  while (state.Asynchronous.LocalTable[0].Value.toDouble() != 42.0 && std::chrono::steady_clock::now() < deadline) {
    loop.ProcessPendingOnce();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(state.Asynchronous.LocalTable[0].Value.toDouble(), 42.0);
}

}  // namespace
}  // namespace velkaro
