// velkaro-opcsim as a program: serving a ProgID once, its control commands and their output, and
// a clean stop. Every wait on a process is bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "opc/sim/sim_client.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/opcsim_server.h"

namespace velkaro::opcsim {
namespace {

using test::CommandResult;

// Used as the ProgID for the server that each fixture test starts.
constexpr char kProgId[] = "Velkaro.Commands_Test";
constexpr std::chrono::milliseconds kWait = test::OpcsimServer::kWait;

// A connection to a Unix socket path; -1 when nobody accepts there.
int ConnectTo(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the path with its terminating null into sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failed connect closes the socket, so the caller gets only -1 and has nothing to close.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes fd within the wait.
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
  pollfd entry{fd, POLLIN, 0};
  char byte;
  // poll reports the socket readable, and recv returning 0 means an orderly close. Data arriving,
  // or a timeout, counts as not closed.
  return ::poll(&entry, 1, static_cast<int>(wait.count())) == 1 && ::recv(fd, &byte, 1, 0) == 0;
}

class OpcsimCommandsTest : public ::testing::Test {
 protected:
  // Every fixture test needs the server running, so a failed start stops the test here.
  void SetUp() override { ASSERT_TRUE(sim.started()); }

  // Each test gets its own server process for kProgId, and the fixture tears it down afterwards.
  test::OpcsimServer sim{VELKARO_OPCSIM_PROGRAM, kProgId};
};

TEST_F(OpcsimCommandsTest, SetQualityGetAndDumpPrintItemLines) {
  ASSERT_EQ(sim.Control("set", {"Уровень", "12.5"}).exitStatus, 0);
  ASSERT_EQ(sim.Control("set", {"Name", "Насос 1"}).exitStatus, 0);
  // --type makes the value a ui2 instead of the r8 that the other sets produce.
  ASSERT_EQ(sim.Control("set", {"Second", "59", "--type", "ui2"}).exitStatus, 0);
  ASSERT_EQ(sim.Control("quality", {"Second", "0x40"}).exitStatus, 0);

  const CommandResult get = sim.Control("get", {"Уровень"});
  EXPECT_EQ(get.exitStatus, 0);
  // A value that was only set has good quality, 0xC0.
  EXPECT_EQ(get.out, "Уровень = 12.5 (r8, quality 0xC0)\n");
  const CommandResult dump = sim.Control("dump");
  EXPECT_EQ(dump.exitStatus, 0);
  // The lines come in the byte order of the item IDs, not in the order the items were set, so the
  // Cyrillic ID sorts after the ASCII ones.
  EXPECT_EQ(dump.out,
            "Name = \"Насос 1\" (str, quality 0xC0)\n"
            "Second = 59 (ui2, quality 0x40)\n"
            "Уровень = 12.5 (r8, quality 0xC0)\n");
}

TEST_F(OpcsimCommandsTest, RefusalsAndUsageErrorsHaveTheirOwnStatus) {
  struct Case {
    const char* verb;
    std::vector<std::string> operands;
    int status;
    const char* errText;
  };
  // Status 1 is the server refusing a well-formed command. Status 2 is a usage error found before
  // anything is done, such as a value out of range for its type, a bad operation name or a missing
  // operand.
  const Case cases[] = {
      {"get", {"Never.Set"}, 1, "unknown item ID"},
      {"set", {"X", "300", "--type", "ui1"}, 2, "not a value of type ui1"},
      {"fail", {"Bogus", "1", "0x80004005"}, 2, "unknown operation"},
      {"get", {}, 2, "takes 2 operand(s)"},
  };
  for (const Case& c : cases) {
    const CommandResult result = sim.Control(c.verb, c.operands);
    EXPECT_EQ(result.exitStatus, c.status) << c.verb;
    EXPECT_NE(result.err.find(c.errText), std::string::npos) << result.err;
  }
  const CommandResult noServer =
      test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"dump", "No.Such.Server"}, sim.Environment(), kWait);
  EXPECT_EQ(noServer.exitStatus, 3);
  EXPECT_NE(noServer.err.find("no live server"), std::string::npos);
}

TEST_F(OpcsimCommandsTest, WatchPrintsSetsAndClientWritesAsTheyHappen) {
  const auto watch = sim.StartControl("watch");
  // The watch is reported as started before any change is made, so no event is missed.
  ASSERT_TRUE(watch->WaitForOutput("watching " + std::string(kProgId), kWait));

  ASSERT_EQ(sim.Control("set", {"Level", "1.5"}).exitStatus, 0);
  EXPECT_TRUE(watch->WaitForOutput("set Level = 1.5 (r8, quality 0xC0)\n", kWait));
  ASSERT_EQ(sim.Control("quality", {"Level", "0"}).exitStatus, 0);
  // A quality change is reported with the item's current value, which stays 1.5.
  EXPECT_TRUE(watch->WaitForOutput("quality Level = 1.5 (r8, quality 0x00)\n", kWait));

  test::ManualEventLoop loop;
  // A real client connects through the same registry, so its writes reach the server as they would
  // from any client.
  opc::sim::SimOpcServerFactory factory(loop, sim.Registry());
  std::shared_ptr<opc::OpcServer> server;
  ASSERT_EQ(factory.Create(kProgId, server), opc::S_OK);
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<opc::OpcGroup> group;
  ASSERT_EQ(server->AddGroup("AsincWrite", true, 100, 0, 0.0f, 0, serverGroup, revised, group), opc::S_OK);
  const opc::ItemDef item{"", "Level", true, 0, VT_EMPTY};
  std::vector<opc::ItemResult> results;
  std::vector<opc::HRESULT> errors;
  ASSERT_EQ(group->AddItems(std::span(&item, 1), results, errors), opc::S_OK);
  const uint32_t handle = results[0].serverHandle;
  ASSERT_EQ(group->Write(std::span(&handle, 1), std::vector<Variant>{Variant::I4(7)}, errors), opc::S_OK);
  // The client's write replaces the value and its kind (i4). The quality of 0x00 set earlier is
  // kept.
  EXPECT_TRUE(watch->WaitForOutput("write Level = 7 (i4, quality 0x00)\n", kWait));
  ASSERT_EQ(group->Write(std::span(&handle, 1), std::vector<Variant>{Variant::I4(7)}, errors), opc::S_OK);
  // Writing the same value again is still reported, marked unchanged.
  EXPECT_TRUE(watch->WaitForOutput("write Level = 7 (i4, quality 0x00), unchanged\n", kWait));
}

TEST_F(OpcsimCommandsTest, SecondServerOfTheSameProgIdIsRefused) {
  const CommandResult second = test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"serve", kProgId}, sim.Environment(), kWait);
  // Status 4 means another process already serves the ProgID, and the running server keeps
  // working.
  EXPECT_EQ(second.exitStatus, 4);
  EXPECT_NE(second.err.find("already serves"), std::string::npos) << second.err;
  EXPECT_EQ(sim.Control("set", {"Still", "1"}).exitStatus, 0);
}

TEST_F(OpcsimCommandsTest, StopReleasesTheProgId) {
  const CommandResult stop = sim.Control("stop");
  EXPECT_EQ(stop.exitStatus, 0) << stop.err;
  // Stopping removes the socket file, so afterwards no server is found for the ProgID (status 3).
  EXPECT_FALSE(std::filesystem::exists(sim.socketPath()));
  EXPECT_EQ(sim.Control("dump").exitStatus, 3);
}

TEST_F(OpcsimCommandsTest, SigtermStopsTheServerAndRemovesItsSocket) {
  const int fd = ConnectTo(sim.socketPath());
  ASSERT_GE(fd, 0);
  ucred peer{};
  socklen_t size = sizeof(peer);
  // SO_PEERCRED on the connected socket gives the server's process ID, so the signal reaches the
  // server itself.
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size), 0);
  ASSERT_EQ(::kill(peer.pid, SIGTERM), 0);
  // The server must close this client connection as it exits, and must remove its socket file as
  // well.
  EXPECT_TRUE(ClosedWithin(fd, kWait));
  ::close(fd);
  EXPECT_FALSE(std::filesystem::exists(sim.socketPath()));
}

TEST(OpcsimServeTest, StaleSocketIsReplacedAndStrictServerKnowsOnlyItsItems) {
  test::TempDir registry;
  const std::filesystem::path socketPath = registry.path() / "Stale.Server.sock";
  {
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    // Binding creates the socket file. Closing it leaves the file behind with nothing listening,
    // which the new server must replace.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);  // the file stays, with nobody behind it
  }
  const std::string items = registry.File("items.txt");
  // Comment lines and blank lines are skipped, and a CRLF line ending still yields the ID Level.
  test::WriteWholeFile(items, "# known items\nКлапан\n\nLevel\r\n");
  const std::vector<std::string> env{"VELKARO_OPC_DIR=" + registry.path().string()};
  test::ChildProcess server(VELKARO_OPCSIM_PROGRAM, {"serve", "Stale.Server", "--items", items, "--strict"}, env);
  ASSERT_TRUE(server.WaitForOutput("serving", kWait));

  auto control = [&](std::vector<std::string> args) {
    return test::RunCommand(VELKARO_OPCSIM_PROGRAM, args, env, kWait);
  };
  EXPECT_EQ(control({"set", "Stale.Server", "Клапан", "1"}).exitStatus, 0);
  EXPECT_EQ(control({"set", "Stale.Server", "Level", "2"}).exitStatus, 0);
  const CommandResult unknown = control({"set", "Stale.Server", "Other", "3"});
  // Under --strict, an item not listed in the file is refused with status 1.
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_NE(unknown.err.find("unknown item ID"), std::string::npos);
}

// Items never written wait for initial data; the items file may give some a value to start with,
// and --initially-good makes the others good from the start.
TEST(OpcsimServeTest, ItemsWaitForInitialDataUnlessTheItemsFileOrAnOptionSaysOtherwise) {
  test::TempDir registry;
  const std::string items = registry.File("items.txt");
  // Lines of the form ID=value give a starting value: a number becomes r8 and other text becomes a
  // string.
  test::WriteWholeFile(items, "Клапан=12.5\nLabel=Открыт\nLevel\n");
  const std::vector<std::string> env{"VELKARO_OPC_DIR=" + registry.path().string()};
  const struct {
    std::vector<std::string> options;
    const char* level;
  } cases[] = {
      {{}, "Level =  (empty, quality 0x20)\n"},
      {{"--initially-good"}, "Level =  (empty, quality 0xC0)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> serve{"serve", "Items.Server", "--items", items};
    serve.insert(serve.end(), c.options.begin(), c.options.end());
    test::ChildProcess server(VELKARO_OPCSIM_PROGRAM, serve, env);
    ASSERT_TRUE(server.WaitForOutput("serving", kWait));
    auto get = [&](const std::string& item) {
      return test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"get", "Items.Server", item}, env, kWait).out;
    };
    EXPECT_EQ(get("Клапан"), "Клапан = 12.5 (r8, quality 0xC0)\n");
    EXPECT_EQ(get("Label"), "Label = \"Открыт\" (str, quality 0xC0)\n");
    EXPECT_EQ(get("Level"), c.level);
    EXPECT_EQ(test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"set", "Items.Server", "Level", "0"}, env, kWait).exitStatus, 0);
    EXPECT_EQ(get("Level"), "Level = 0 (r8, quality 0xC0)\n") << "the first value makes it good";
    EXPECT_EQ(test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"stop", "Items.Server"}, env, kWait).exitStatus, 0);
    // Each case stops its server and waits for it to exit before the next one starts with the same
    // ProgID.
    EXPECT_TRUE(server.WaitForExit(kWait).has_value());
  }
}

TEST(OpcsimServeTest, HelpDescribesEveryCommand) {
  const CommandResult help = test::RunCommand(VELKARO_OPCSIM_PROGRAM, {"--help"}, {}, kWait);
  EXPECT_EQ(help.exitStatus, 0);
  // Each command must have a help line that begins with two spaces, then the verb and " PROGID".
  for (const char* verb : {"serve", "set", "get", "quality", "dump", "watch", "fail", "stall", "stop"})
    EXPECT_NE(help.out.find(std::string("  ") + verb + " PROGID"), std::string::npos) << verb;
}

}  // namespace
}  // namespace velkaro::opcsim
