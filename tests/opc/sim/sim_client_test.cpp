// The gateway's OPC client against a real velkaro-opcsim process. Every wait on the process is
// bounded; notifications are handed out only when the test's event loop handles messages.
#include "opc/sim/sim_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "opc/data_stream.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/opcsim_server.h"

namespace velkaro::opc::sim {
namespace {

using namespace std::chrono_literals;

// The name the test simulator registers under and that SetUp connects to.
constexpr char kProgId[] = "Velkaro.SimClient_Test";
// Upper bound for every wait on a notification, so a lost message fails the test instead of
// hanging it.
constexpr auto kDeliveryWait = 10s;

// A ManualEventLoop that also knows which descriptors are watched, so a test can block until
// one has input instead of spinning.
class PumpLoop final : public EventLoop {
 public:
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override { return loop_.CreateTimer(onTick); }
  void ProcessPendingOnce() override { loop_.ProcessPendingOnce(); }
  void Post(std::function<void()> work) override { loop_.Post(std::move(work)); }
  void Quit(int exitCode) override { loop_.Quit(exitCode); }
  // Wraps the loop's watch so that fds_ holds the descriptor exactly as long as the watch lives,
  // which is what PumpUntil polls.
  std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> onReadable) override {
    class CountedWatch final : public Watch {
     public:
      CountedWatch(std::multiset<int>& fds, int fd, std::unique_ptr<Watch> inner)
          : fds_(fds), fd_(fd), inner_(std::move(inner)) {
        fds_.insert(fd_);
      }
      // Erases a single copy through find. erase(fd_) would drop every watch of the same
      // descriptor, not just this one.
      ~CountedWatch() override { fds_.erase(fds_.find(fd_)); }

     private:
      std::multiset<int>& fds_;
      int fd_;
      // Owning the inner watch means destroying the CountedWatch also ends the loop's real watch,
      // after fds_ has been updated.
      std::unique_ptr<Watch> inner_;
    };
    return std::make_unique<CountedWatch>(fds_, fd, loop_.WatchReadable(fd, std::move(onReadable)));
  }

  size_t PendingPostCount() const { return loop_.PendingPostCount(); }

  // Handles messages, waiting for input between rounds, until done() or the wait passes.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      loop_.ProcessPendingOnce();
      if (done()) return true;
      // Rounding up turns a remaining 0.4 ms into a 1 ms poll instead of 0. That way the loop does
      // not spin, and it stops only once the deadline has truly passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      std::vector<pollfd> entries;
      for (int fd : fds_) entries.push_back(pollfd{fd, POLLIN, 0});
      // Poll is skipped while posted work is waiting, because that work needs no input. Its result
      // is ignored, since the next round handles whatever arrived. With no watched descriptors,
      // the poll just sleeps until the deadline.
      if (loop_.PendingPostCount() == 0) ::poll(entries.data(), entries.size(), static_cast<int>(left.count()));
    }
  }

 private:
  std::multiset<int> fds_;  // outlives loop_, whose leftover posted work may still end watches
  test::ManualEventLoop loop_;
};

// One notification as the sink decoded it: the clipboard format, the stream header and each item.
struct Notice {
  uint32_t format = 0;
  StreamHeader header;
  std::map<uint32_t, StreamEntry> items;  // by client handle
};

// Decodes every block it receives into a Notice. It also counts how many blocks arrived while the
// fixture's insideCall flag was set.
class RecordingSink final : public AdviseSink {
 public:
  // Keeps a reference to the fixture's flag so it sees Read setting and clearing it around each
  // call.
  explicit RecordingSink(const bool& insideCall) : insideCall_(insideCall) {}
  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override {
    if (insideCall_) ++deliveredInsideCall;
    DataStreamReader reader(format, block);
    Notice notice{format, reader.header(), {}};
    for (uint32_t i = 0; i < reader.itemCount(); ++i) {
      const StreamEntry entry = reader.Item(i);
      // Keyed by client handle, so tests look items up by handle, not by their order in the
      // stream. A repeated handle keeps only its last entry.
      notice.items[entry.clientHandle] = entry;
    }
    notices.push_back(notice);
  }
  std::vector<Notice> notices;
  // The notification tests expect this to stay 0: a delivery during a synchronous call would show
  // up here.
  int deliveredInsideCall = 0;

 private:
  const bool& insideCall_;
};

class SimClientTest : public ::testing::Test {
 protected:
  // Every test starts from a running simulator and a server created through the factory. Any
  // failure here stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(factory.Create(kProgId, server), S_OK);
    ASSERT_TRUE(server);
  }

  // Adds an active group with the given rate and zero for the remaining settings. A failure is
  // reported without stopping and returns null, so callers ASSERT_TRUE on the result.
  std::shared_ptr<OpcGroup> AddGroup(const std::string& name, uint32_t rate = 100) {
    uint32_t serverGroup = 0, revised = 0;
    std::shared_ptr<OpcGroup> group;
    EXPECT_EQ(server->AddGroup(name, true, rate, 0, 0.0f, 0, serverGroup, revised, group), S_OK);
    return group;
  }

  // Adds the items with client handles 0, 1, ...; returns their server handles.
  std::vector<uint32_t> AddItems(OpcGroup& group, const std::vector<std::string>& itemIds) {
    std::vector<ItemDef> defs;
    // The client handle is the number of defs already added, giving 0, 1, 2 in itemIds order.
    for (const std::string& id : itemIds) defs.push_back(ItemDef{"", id, true, static_cast<uint32_t>(defs.size()), VT_EMPTY});
    std::vector<ItemResult> results;
    std::vector<HRESULT> errors;
    EXPECT_EQ(group.AddItems(defs, results, errors), S_OK);
    std::vector<uint32_t> handles;
    for (const ItemResult& result : results) handles.push_back(result.serverHandle);
    return handles;
  }

  // Marks the span of the call in insideCall for RecordingSink. Reads from the cache and returns
  // what ItemsResult makes of the call result and the per-item errors.
  HRESULT Read(OpcGroup& group, const std::vector<uint32_t>& handles, std::vector<ItemState>& states) {
    std::vector<HRESULT> errors;
    insideCall = true;
    const HRESULT hr = group.Read(DataSource::Cache, handles, states, errors);
    insideCall = false;
    return ItemsResult(hr, errors);
  }

  // Members are built in declaration order, so the factory gets an already started simulator and
  // loop. In reverse, server is released first and the simulator last.
  test::OpcsimServer sim{VELKARO_OPCSIM_PROGRAM, kProgId};
  PumpLoop loop;
  SimOpcServerFactory factory{loop, sim.Registry()};
  std::shared_ptr<OpcServer> server;
  bool insideCall = false;
};

// Unknown names and names that are not plain file names fail the same way: class not registered,
// recorded against the "connect" step. A later successful Create clears the recorded call.
TEST_F(SimClientTest, ProgIdWithoutLiveServerIsNotRegistered) {
  for (const char* progId : {"No.Such.Server", "", "..", "../escape", "a/b"}) {
    std::shared_ptr<OpcServer> other;
    EXPECT_EQ(factory.Create(progId, other), REGDB_E_CLASSNOTREG) << progId;
    EXPECT_FALSE(other) << progId;
    EXPECT_EQ(factory.LastFailure().call, "connect") << progId;
    EXPECT_EQ(factory.LastFailure().result, REGDB_E_CLASSNOTREG) << progId;
  }
  std::shared_ptr<OpcServer> live;
  ASSERT_EQ(factory.Create(kProgId, live), S_OK);
  EXPECT_EQ(factory.LastFailure().call, "");
}

TEST_F(SimClientTest, ItemsGetDistinctHandlesAndTheirOwnErrors) {
  const auto group = AddGroup("Synchronous");
  ASSERT_TRUE(group);
  const std::vector<ItemDef> defs{{"", "A", true, 0, VT_EMPTY}, {"", "", true, 1, VT_EMPTY}, {"", "B", true, 2, VT_EMPTY}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  // The one item with an empty ID fails on its own, and the call as a whole reports partial
  // success with S_FALSE.
  EXPECT_EQ(group->AddItems(defs, results, errors), S_FALSE);
  ASSERT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID, S_OK}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NE(results[0].serverHandle, 0u);
  EXPECT_NE(results[2].serverHandle, 0u);
  EXPECT_NE(results[0].serverHandle, results[2].serverHandle);
}

TEST_F(SimClientTest, GroupNamesAreUniqueAndRemovedGroupsRefuseCalls) {
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> first, second;
  ASSERT_EQ(server->AddGroup("Diagnostic", true, 100, 0, 0.0f, 0, serverGroup, revised, first), S_OK);
  uint32_t otherHandle = 0;
  // A second group with a taken name is refused and gets no object.
  EXPECT_EQ(server->AddGroup("Diagnostic", true, 100, 0, 0.0f, 0, otherHandle, revised, second), OPC_E_DUPLICATENAME);
  EXPECT_FALSE(second);

  EXPECT_EQ(server->RemoveGroup(serverGroup, false), S_OK);
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  const ItemDef item{"", "A", true, 0, VT_EMPTY};
  // The group object outlives its removal on the server, but calls through it must fail.
  EXPECT_TRUE(Failed(first->AddItems(std::span(&item, 1), results, errors)));
}

TEST_F(SimClientTest, WrittenValuesReadBackWithTheirKinds) {
  const auto group = AddGroup("SincWrite");
  ASSERT_TRUE(group);
  // Four item kinds, one of them with a Cyrillic ID, so non-ASCII names and text survive the round
  // trip.
  const auto handles = AddItems(*group, {"Real", "Integer", "Текст", "Flag"});
  const std::vector<Variant> values{Variant::R8(2.5), Variant::I4(-7), Variant::Text(u"Насос"), Variant::Bool(true)};
  std::vector<HRESULT> errors;
  ASSERT_EQ(group->Write(handles, values, errors), S_OK);
  EXPECT_EQ(errors, std::vector<HRESULT>(4, S_OK));

  std::vector<ItemState> states;
  ASSERT_EQ(Read(*group, handles, states), S_OK);
  ASSERT_EQ(states.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(states[i].clientHandle, i);
    EXPECT_EQ(states[i].quality, 0xC0);
    EXPECT_EQ(states[i].value.type(), values[i].type());
    EXPECT_TRUE(SameValue(states[i].value, values[i])) << i;
  }
  EXPECT_EQ(states[2].value.text(), u"Насос");
  // The simulator's control side sees the same value and kind the client wrote.
  EXPECT_EQ(sim.Control("get", {"Real"}).out, "Real = 2.5 (r8, quality 0xC0)\n");
}

TEST_F(SimClientTest, ReadAndWriteCarry65536ItemsInOneCall) {
  const auto group = AddGroup("Synchronous");
  ASSERT_TRUE(group);
  std::vector<std::string> ids;
  for (int i = 0; i < 65536; ++i) ids.push_back("Item" + std::to_string(i));
  const auto handles = AddItems(*group, ids);
  ASSERT_EQ(handles.size(), ids.size());
  std::vector<Variant> values;
  for (int i = 0; i < 65536; ++i) values.push_back(Variant::R8(i * 0.5));
  std::vector<HRESULT> errors;
  ASSERT_EQ(group->Write(handles, values, errors), S_OK);

  std::vector<ItemState> states;
  ASSERT_EQ(Read(*group, handles, states), S_OK);
  ASSERT_EQ(states.size(), ids.size());
  // Samples indices 0, 4093, ..., 65488, sixteen checks in all. The last index, 65535, is then
  // checked separately as 32767.5. Halves of integers are exact in a double, so plain equality
  // holds.
  for (size_t i = 0; i < states.size(); i += 4093) EXPECT_EQ(states[i].value.asReal(), i * 0.5) << i;
  EXPECT_EQ(states.back().value.asReal(), 65535 * 0.5);
}

TEST_F(SimClientTest, WritePacketsReachTheServerInOrderEachWithItsOwnResult) {
  const auto group = AddGroup("AsincWrite");
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level"});
  constexpr uint32_t kUnknownHandle = 0xDEAD;
  constexpr size_t kPackets = 20;  // more than go out ahead of their replies
  std::vector<double> values;
  for (size_t i = 0; i < kPackets; ++i) values.push_back(static_cast<double>(i));
  std::vector<WritePacket> packets;
  for (size_t i = 0; i < kPackets; ++i)
    packets.push_back({i == 5 ? std::span(&kUnknownHandle, 1) : std::span(handles), std::span(values).subspan(i, 1)});
  // Every slot starts as E_FAIL, so a packet whose result was never filled in fails the check.
  std::vector<HRESULT> results(kPackets, E_FAIL);
  group->WritePackets(packets, results);

  for (size_t i = 0; i < kPackets; ++i) EXPECT_EQ(results[i], i == 5 ? OPC_E_INVALIDHANDLE : S_OK) << i;
  // Level ends at the last packet's value 19, which shows the packets were applied in order.
  EXPECT_EQ(sim.Control("get", {"Level"}).out, "Level = 19 (r8, quality 0xC0)\n");
}

// Runs the notification test once for each data stream format.
class SimClientStreamTest : public SimClientTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SimClientStreamTest, FirstNotificationCarriesEveryItemLaterOnlyChanges) {
  const auto group = AddGroup("ASynchronous", 0);
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level", "Pressure"});
  std::vector<HRESULT> errors;
  ASSERT_EQ(group->Write(handles, std::vector<Variant>{Variant::R8(1.5), Variant::I2(3)}, errors), S_OK);
  auto sink = std::make_shared<RecordingSink>(insideCall);
  uint32_t connection = 0;
  // With ADVF_PRIMEFIRST, the first notification carries every item's current value, whether it
  // changed or not.
  ASSERT_EQ(group->DAdvise(GetParam(), ADVF_PRIMEFIRST, sink, connection), S_OK);
  EXPECT_NE(connection, 0u);

  // Notifications arrive only through the event loop, so the test pumps until the first one is
  // recorded.
  ASSERT_TRUE(loop.PumpUntil([&] { return !sink->notices.empty(); }, kDeliveryWait));
  const Notice& prime = sink->notices.front();
  EXPECT_EQ(prime.format, GetParam());
  EXPECT_EQ(prime.header.status, S_OK);
  ASSERT_EQ(prime.items.size(), 2u);
  EXPECT_EQ(prime.items.at(0).value.value.asReal(), 1.5);
  EXPECT_EQ(prime.items.at(1).value.value.asSigned(), 3);
  EXPECT_EQ(prime.items.at(1).quality, 0xC0);

  // Changing one item through the simulator's control side should yield a notification holding
  // just that item, handle 1.
  ASSERT_EQ(sim.Control("set", {"Pressure", "4", "--type", "i2"}).exitStatus, 0);
  ASSERT_TRUE(loop.PumpUntil([&] { return sink->notices.size() >= 2; }, kDeliveryWait));
  const Notice& change = sink->notices[1];
  ASSERT_EQ(change.items.size(), 1u);
  EXPECT_EQ(change.items.at(1).value.value.asSigned(), 4);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SimClientStreamTest,
                         ::testing::Values(cfOpcStmFormatDataTime, cfOpcStmFormatData));

TEST_F(SimClientTest, NotificationsReadDuringACallWaitForTheEventLoop) {
  const auto group = AddGroup("ASynchronous", 0);
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level"});
  auto sink = std::make_shared<RecordingSink>(insideCall);
  uint32_t connection = 0;
  ASSERT_EQ(group->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, sink, connection), S_OK);

  // Synchronous reads until one of them met the first notification on the socket.
  const auto deadline = std::chrono::steady_clock::now() + kDeliveryWait;
  std::vector<ItemState> states;
  // Keeps issuing reads until one of them has read a notification off the socket and posted its
  // delivery, instead of delivering it inside the call.
  while (loop.PendingPostCount() == 0 && std::chrono::steady_clock::now() < deadline)
    ASSERT_EQ(Read(*group, handles, states), S_OK);
  ASSERT_GT(loop.PendingPostCount(), 0u);
  // Posted but not yet delivered: the sink sees nothing until the loop runs.
  EXPECT_TRUE(sink->notices.empty());

  // A single round of the loop hands the notification to the sink, outside any call.
  loop.ProcessPendingOnce();
  EXPECT_EQ(sink->notices.size(), 1u);
  EXPECT_EQ(sink->deliveredInsideCall, 0);
}

TEST_F(SimClientTest, InjectedFailureFailsOnlyTheNextCalls) {
  const auto group = AddGroup("Synchronous");
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level"});
  // Makes only the next Read fail, with the given code. The test expects exactly one E_FAIL
  // followed by success.
  ASSERT_EQ(sim.Control("fail", {"Read", "1", "0x80004005"}).exitStatus, 0);
  std::vector<ItemState> states;
  EXPECT_EQ(Read(*group, handles, states), E_FAIL);
  EXPECT_EQ(Read(*group, handles, states), S_OK);

  ASSERT_EQ(sim.Control("fail", {"Create", "1", "0x80070005"}).exitStatus, 0);
  std::shared_ptr<OpcServer> refused;
  // A failure injected into Create comes back to the caller with its own code.
  EXPECT_EQ(factory.Create(kProgId, refused), static_cast<HRESULT>(0x80070005u));
  EXPECT_FALSE(refused);
}

TEST_F(SimClientTest, KilledSimulatorFailsEveryLaterCall) {
  const auto group = AddGroup("Synchronous");
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level"});
  // After the kill, calls on existing objects report a disconnect. A new Create finds no live
  // server, so it reports the class as not registered.
  sim.Kill();

  std::vector<ItemState> states;
  EXPECT_EQ(Read(*group, handles, states), RPC_E_DISCONNECTED);
  std::vector<HRESULT> errors;
  EXPECT_EQ(group->Write(handles, std::vector<Variant>{Variant::R8(1)}, errors), RPC_E_DISCONNECTED);
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> another;
  EXPECT_EQ(server->AddGroup("Other", true, 100, 0, 0.0f, 0, serverGroup, revised, another), RPC_E_DISCONNECTED);
  std::shared_ptr<OpcServer> again;
  EXPECT_EQ(factory.Create(kProgId, again), REGDB_E_CLASSNOTREG);
}

TEST_F(SimClientTest, StatusComesFromTheServerUntilItIsKilled) {
  ASSERT_TRUE(AddGroup("Diagnostic"));
  ServerStatus status;
  ASSERT_EQ(server->GetStatus(status), S_OK);
  EXPECT_EQ(status.state, ServerState::Running);
  EXPECT_EQ(status.groupCount, 1u);
  EXPECT_NE(status.startTime, 0u);
  // The server's clock cannot run behind the moment it started.
  EXPECT_GE(status.currentTime, status.startTime);

  ASSERT_EQ(sim.Control("fail", {"GetStatus", "1", "0x80004005"}).exitStatus, 0);
  EXPECT_EQ(server->GetStatus(status), E_FAIL);
  EXPECT_EQ(server->GetStatus(status), S_OK);
  sim.Kill();
  // After the kill, status is no longer available.
  EXPECT_EQ(server->GetStatus(status), RPC_E_DISCONNECTED);
}

// A series of write packets to a server that stalls after the first: the first is written and
// answered, the others stay unanswered and unwritten while the control side is still served.
TEST_F(SimClientTest, AServerStalledAfterAWriteLeavesTheLaterPacketsUnanswered) {
  // A short 300 ms reply wait, so the stalled server ends the call quickly.
  SimOpcServerFactory quickFactory{loop, sim.Registry(), std::chrono::milliseconds(300)};
  std::shared_ptr<OpcServer> quick;
  ASSERT_EQ(quickFactory.Create(kProgId, quick), S_OK);
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> group;
  ASSERT_EQ(quick->AddGroup("AsincWrite", true, 100, 0, 0.0f, 0, serverGroup, revised, group), S_OK);
  const auto handles = AddItems(*group, {"P0", "P1", "P2"});
  // Tells the simulator to stall on one Write once, the one carrying item P0.
  ASSERT_EQ(sim.Control("stall", {"Write", "1", "--item", "P0"}).exitStatus, 0);

  const double values[] = {10, 11, 12};
  std::vector<WritePacket> packets;
  // Three one-item packets: P0 gets 10, P1 gets 11 and P2 gets 12.
  for (size_t i = 0; i < 3; ++i) packets.push_back({std::span(handles).subspan(i, 1), std::span(values).subspan(i, 1)});
  std::vector<HRESULT> results(3, S_OK);
  group->WritePackets(packets, results);

  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, RPC_E_DISCONNECTED, RPC_E_DISCONNECTED}));
  const test::CommandResult first = sim.Control("get", {"P0"});
  EXPECT_NE(first.out.find("P0 = 10 "), std::string::npos) << first.out;
  for (const std::string unwritten : {"P1 = 11 ", "P2 = 12 "}) {
    // substr(0, 2) gives the item name, "P1" or "P2". The get itself must succeed, but the value
    // written by the packet must be absent.
    const test::CommandResult later = sim.Control("get", {unwritten.substr(0, 2)});
    EXPECT_EQ(later.exitStatus, 0);
    EXPECT_EQ(later.out.find(unwritten), std::string::npos) << later.out;
  }
}

TEST_F(SimClientTest, DroppingTheServerEndsItsGroupsAndSinks) {
  const auto group = AddGroup("ASynchronous", 0);
  ASSERT_TRUE(group);
  const auto handles = AddItems(*group, {"Level"});
  auto sink = std::make_shared<RecordingSink>(insideCall);
  std::weak_ptr<RecordingSink> watchedSink = sink;
  uint32_t connection = 0;
  ASSERT_EQ(group->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, std::move(sink), connection), S_OK);

  // Dropping the last reference to the server should end its groups and release their sinks.
  server.reset();
  // One round of the loop runs the teardown work that dropping the server posted.
  loop.ProcessPendingOnce();
  EXPECT_TRUE(watchedSink.expired());
  std::vector<ItemState> states;
  EXPECT_EQ(Read(*group, handles, states), RPC_E_DISCONNECTED);
  std::shared_ptr<OpcServer> next;
  // The simulator is still running, so a fresh connection succeeds.
  EXPECT_EQ(factory.Create(kProgId, next), S_OK);
}

// A listener in the registry that accepts connections but never answers.
TEST(SimClientDeadlineTest, SilentServerFailsTheCallWhenTheReplyWaitEnds) {
  // A registry directory of its own, holding a socket that the test listens on but never accepts
  // or answers.
  test::TempDir registry;
  const std::string path = (registry.path() / "Silent.Server.sock").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the path and its terminating null into sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  PumpLoop loop;
  // The registry path is given as the own variable, so the directory is exactly this temp
  // directory. The reply wait is 100 ms.
  SimOpcServerFactory factory(loop, {registry.path().string(), std::nullopt, 0}, 100ms);
  std::shared_ptr<OpcServer> server;
  // The connect succeeds through the listen backlog, but no reply comes within 100 ms, so Create
  // fails with a disconnect and yields no server.
  EXPECT_EQ(factory.Create("Silent.Server", server), RPC_E_DISCONNECTED);
  EXPECT_FALSE(server);
  ::close(listener);
}

}  // namespace
}  // namespace velkaro::opc::sim
