// The COM OPC DA client against the simulated server's COM form, across processes: handles,
// per-item errors, reads with qualities, writes, both data stream formats in the VARIANTs of the
// server's bitness and of the other, an injected failure, one server process for every client,
// a killed server and its successor (one client per process), a stopped server, an unregistered
// ProgID.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opc/data_stream.h"
#include "opc/opc_server.h"
#include "opc/com/com_security.h"
#include "tests/opc/com/message_pump.h"
#include "tests/opc/com/recording_sink.h"
#include "tests/opc/com/sim_com_server.h"
#include "tools/opcsim/com/control_pipe.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_opc_server_factory.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opc::com {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kClientGroup = 7;

// The tests run under the process's COM security that the gateway sets: the servers' data changes
// must still come in. It is set once per process (a second call fails), and the main thread's
// apartment stays entered from before the first test to after the last, so that COM keeps it.
class ProcessComSecurity : public ::testing::Environment {
 public:
  static inline HRESULT result = E_FAIL;

  void SetUp() override {
    apartment_.emplace();
    result = SetProcessComSecurity();
  }
  void TearDown() override { apartment_.reset(); }

 private:
  std::optional<ComApartment> apartment_;
};
::testing::Environment* const kProcessComSecurity = ::testing::AddGlobalTestEnvironment(new ProcessComSecurity);

// The server as real OPC servers are registered, one process for every client.
struct MultipleUse {
  static constexpr char kProgId[] = "Velkaro.ComTest.1";
  static constexpr ClassUse kUse = ClassUse::Multiple;
};
// One client per server process, for the tests that kill the server and connect again (Wine 8
// hands a killed multi-use server's registration to the next client).
struct SingleUse {
  static constexpr char kProgId[] = "Velkaro.ComTest.SingleUse.1";
  static constexpr ClassUse kUse = ClassUse::Single;
};

template <class Use>
class ComClientFixture : public ::testing::Test {
 protected:
  static constexpr const char* kProgId = Use::kProgId;

  static void SetUpTestSuite() { registered_ = SimComServer::RegisterOnce(kProgId, Use::kUse); }

  void SetUp() override {
    ASSERT_TRUE(registered_.ok()) << registered_.message();
    ASSERT_EQ(ProcessComSecurity::result, S_OK) << "the process's COM security";
    ASSERT_TRUE(apartment_.ok());
    ASSERT_TRUE(formats_.has_value());
    const Status started = server_.Start();
    ASSERT_TRUE(started.ok()) << started.message();
    factory_.emplace(*formats_);
    ASSERT_EQ(factory_->Create(kProgId, opcServer_), S_OK);
    ASSERT_TRUE(opcServer_);
    ASSERT_EQ(AddGroup(), S_OK);
  }

  HRESULT AddGroup() {
    uint32_t revised = 0;
    return opcServer_->AddGroup("group", true, 50, kClientGroup, 0.0f, 0, serverGroup_, revised, group_);
  }

  // Adds the items (client handles 1, 2, ...) and returns their server handles.
  std::vector<uint32_t> AddItems(const std::vector<std::string>& itemIds) {
    std::vector<ItemDef> items;
    for (const std::string& itemId : itemIds) items.push_back({"", itemId, true, static_cast<uint32_t>(items.size() + 1), VT_EMPTY});
    std::vector<ItemResult> results;
    std::vector<HRESULT> errors;
    EXPECT_EQ(group_->AddItems(items, results, errors), S_OK);
    std::vector<uint32_t> handles;
    for (const ItemResult& result : results) handles.push_back(result.serverHandle);
    return handles;
  }

  void Control(std::vector<std::string> args) {
    const ControlOutcome outcome = server_.Control(std::move(args));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }

  static inline Status registered_ = Status::Failure("not registered yet");

  const ComApartment apartment_;
  const std::optional<StreamFormats> formats_ = StreamFormats::Register();
  SimComServer server_{kProgId, Use::kUse};
  std::optional<ComOpcServerFactory> factory_;
  std::shared_ptr<OpcServer> opcServer_;
  std::shared_ptr<OpcGroup> group_;
  uint32_t serverGroup_ = 0;
};

using ComOpcClientTest = ComClientFixture<MultipleUse>;
using ComOpcClientSingleUseTest = ComClientFixture<SingleUse>;

TEST_F(ComOpcClientTest, AddsItemsWithServerHandlesAndPerItemErrors) {
  const std::vector<ItemDef> items{{"", "Tank.Level", true, 11, VT_EMPTY}, {"", "", true, 12, VT_EMPTY},
                                   {"", "Pump.Speed", true, 13, VT_R8}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->AddItems(items, results, errors), S_FALSE);
  ASSERT_EQ(errors.size(), 3u);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(errors[0], S_OK);
  EXPECT_EQ(errors[1], OPC_E_INVALIDITEMID);
  EXPECT_EQ(errors[2], S_OK);
  EXPECT_NE(results[0].serverHandle, 0u);
  EXPECT_NE(results[2].serverHandle, 0u);
  EXPECT_NE(results[0].serverHandle, results[2].serverHandle);
  EXPECT_EQ(ItemsResult(S_FALSE, errors), S_OK);
}

TEST_F(ComOpcClientTest, ReadsValuesAndQualitiesFromTheCache) {
  Control({"set", "Tank.Level", "12.5"});
  Control({"quality", "Tank.Level", "0x40"});
  Control({"set", "Pump.Name", "Насос №1", "--type", "str"});
  std::vector<uint32_t> handles = AddItems({"Tank.Level", "Pump.Name"});
  handles.push_back(0xDEAD);
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), S_FALSE);
  ASSERT_EQ(states.size(), 3u);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], S_OK);
  EXPECT_EQ(states[0].clientHandle, 1u);
  EXPECT_EQ(states[0].quality, 0x40);
  EXPECT_EQ(states[0].value.type(), VT_R8);
  EXPECT_EQ(states[0].value.asReal(), 12.5);
  EXPECT_EQ(errors[1], S_OK);
  EXPECT_EQ(states[1].clientHandle, 2u);
  EXPECT_EQ(states[1].quality, 0xC0);
  EXPECT_EQ(states[1].value.type(), VT_BSTR);
  EXPECT_EQ(states[1].value.text(), u"Насос №1");
  EXPECT_EQ(errors[2], OPC_E_INVALIDHANDLE);
}

TEST_F(ComOpcClientTest, WritesReachTheServerWithTheirKinds) {
  const std::vector<uint32_t> handles = AddItems({"Valve.Position", "Valve.Label"});
  const std::vector<Variant> values{Variant::I4(-42), Variant::Text(u"Открыт")};
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->Write(handles, values, errors), S_OK);
  EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK}));
  const ControlOutcome get = server_.Control({"get", "Valve.Position"});
  EXPECT_EQ(get.out, "Valve.Position = -42 (i4, quality 0xC0)\n");
  std::vector<ItemState> states;
  EXPECT_EQ(group_->Read(DataSource::Device, handles, states, errors), S_OK);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].value.text(), u"Открыт");
  const std::vector<uint32_t> unknown{0xBEEF};
  EXPECT_EQ(group_->Write(unknown, std::span(values).first(1), errors), S_FALSE);
  EXPECT_EQ(errors, (std::vector<HRESULT>{OPC_E_INVALIDHANDLE}));
}

// The stream's item for client handle 1, if the stream holds it.
std::optional<StreamEntry> FirstItem(const ReceivedStream& stream) {
  const DataStreamReader reader(stream.format, stream.block);
  if (!reader.ok() || reader.itemCount() == 0) return std::nullopt;
  return reader.Item(0);
}

TEST_F(ComOpcClientTest, DeliversDataChangesInBothStreamFormats) {
  AddItems({"Flow"});
  auto withTime = std::make_shared<RecordingSink>();
  auto withoutTime = std::make_shared<RecordingSink>();
  uint32_t timeConnection = 0;
  uint32_t plainConnection = 0;
  ASSERT_EQ(group_->DAdvise(cfOpcStmFormatDataTime, 0, withTime, timeConnection), S_OK);
  ASSERT_EQ(group_->DAdvise(cfOpcStmFormatData, 0, withoutTime, plainConnection), S_OK);
  EXPECT_NE(timeConnection, 0u);
  EXPECT_NE(timeConnection, plainConnection);
  Control({"set", "Flow", "3.25"});
  const auto carriesFlow = [](const std::shared_ptr<RecordingSink>& sink) {
    for (const ReceivedStream& stream : sink->streams)
      if (const auto item = FirstItem(stream); item && item->value.value.toDouble() == 3.25) return true;
    return false;
  };
  ASSERT_TRUE(PumpMessagesUntil([&] { return carriesFlow(withTime) && carriesFlow(withoutTime); }, 10s));

  const ReceivedStream& timed = withTime->streams.back();
  EXPECT_EQ(timed.format, cfOpcStmFormatDataTime);
  const DataStreamReader timedReader(timed.format, timed.block);
  EXPECT_EQ(timedReader.header().clientGroup, kClientGroup);
  EXPECT_EQ(timedReader.Item(0).clientHandle, 1u);
  EXPECT_EQ(timedReader.Item(0).quality, 0xC0);
  EXPECT_NE(timedReader.Item(0).timeStamp, 0u);
  const ReceivedStream& plain = withoutTime->streams.back();
  EXPECT_EQ(plain.format, cfOpcStmFormatData);
  EXPECT_EQ(DataStreamReader(plain.format, plain.block).Item(0).timeStamp, 0u);

  EXPECT_EQ(group_->DUnadvise(timeConnection), S_OK);
  EXPECT_EQ(group_->DUnadvise(plainConnection), S_OK);
  EXPECT_EQ(group_->DUnadvise(plainConnection), OLE_E_NOCONNECTION);
}

TEST_F(ComOpcClientTest, RefusesASecondSubscriptionOfOneFormatAndAnUnknownFormat) {
  uint32_t connection = 0;
  ASSERT_EQ(group_->DAdvise(cfOpcStmFormatData, ADVF_PRIMEFIRST, std::make_shared<RecordingSink>(), connection), S_OK);
  EXPECT_EQ(group_->DAdvise(cfOpcStmFormatData, 0, std::make_shared<RecordingSink>(), connection), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(connection, 0u);
  EXPECT_EQ(group_->DAdvise(cfOpcStmFormatWriteComplete, 0, std::make_shared<RecordingSink>(), connection), DV_E_FORMATETC);
}

TEST_F(ComOpcClientTest, ReturnsTheInjectedFailureOfACall) {
  const std::vector<uint32_t> handles = AddItems({"Level"});
  Control({"fail", "Read", "1", "0x80004005"});
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), E_FAIL);
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), S_OK);
}

// The streams carry the VARIANTs of the server's process, 24 bytes in the 64-bit simulator (a
// 32-bit simulator writes 16), with a text's byte count after them; the client reads a text whole.
TEST_F(ComOpcClientTest, DataStreamsCarryTheVariantsOfTheServersBitness) {
  AddItems({"Flow.Text"});
  auto sink = std::make_shared<RecordingSink>();
  uint32_t connection = 0;
  ASSERT_EQ(group_->DAdvise(cfOpcStmFormatDataTime, 0, sink, connection), S_OK);
  Control({"set", "Flow.Text", "7.5", "--type", "str"});
  const auto carriesText = [&] {
    for (const ReceivedStream& stream : sink->streams)
      if (const auto item = FirstItem(stream); item && item->value.value.text() == u"7.5") return true;
    return false;
  };
  ASSERT_TRUE(PumpMessagesUntil(carriesText, 10s));
  const ReceivedStream& stream = sink->streams.back();
  EXPECT_EQ(DataStreamReader(stream.format, stream.block).variantLayout(), kProcessVariantLayout);
}

// Real OPC servers serve every client from one process, each with a session of its own; so does
// the simulator unless told to take one client per process.
TEST_F(ComOpcClientTest, EveryClientIsServedByTheSameProcessWithASessionOfItsOwn) {
  const std::vector<uint32_t> handles = AddItems({"Shared.Level"});
  ASSERT_EQ(SimComServer::RunningSimulators().size(), 1u);
  std::shared_ptr<OpcServer> second;
  ASSERT_EQ(factory_->Create(kProgId, second), S_OK);
  EXPECT_EQ(SimComServer::RunningSimulators().size(), 1u) << "no second server process";
  std::shared_ptr<OpcGroup> secondGroup;
  uint32_t handle = 0;
  uint32_t revised = 0;
  ASSERT_EQ(second->AddGroup("group", true, 50, 2, 0.0f, 0, handle, revised, secondGroup), S_OK)
      << "group names are the session's own";
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  ASSERT_EQ(secondGroup->AddItems(std::vector<ItemDef>{{"", "Shared.Level", true, 1, VT_EMPTY}}, results, errors), S_OK);
  std::vector<HRESULT> writeErrors;
  ASSERT_EQ(secondGroup->Write(std::vector<uint32_t>{results[0].serverHandle}, std::vector<Variant>{Variant::R8(4.5)},
                               writeErrors),
            S_OK);
  std::vector<ItemState> states;
  ASSERT_EQ(group_->Read(DataSource::Cache, handles, states, errors), S_OK);
  EXPECT_EQ(states[0].value.toDouble(), 4.5) << "one server's items for both clients";
  secondGroup.reset();
  second.reset();
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), S_OK) << "the first client's session stays";
}

// A multi-use server COM starts serves the clients that come while it runs and ends once the
// last of them lets go. Its own ProgID: no server of it was ever killed in this prefix.
TEST(ComOpcServerStartTest, COMStartsOneServerForItsClientsThatEndsWithTheLast) {
  constexpr char kStartedProgId[] = "Velkaro.ComTest.Started.1";
  const Status registered = SimComServer::RegisterOnce(kStartedProgId);
  ASSERT_TRUE(registered.ok()) << registered.message();
  const ComApartment apartment;
  const std::optional<StreamFormats> formats = StreamFormats::Register();
  ASSERT_TRUE(apartment.ok() && formats);
  const size_t before = SimComServer::RunningSimulators().size();
  ComOpcServerFactory factory(*formats);
  std::shared_ptr<OpcServer> first;
  std::shared_ptr<OpcServer> second;
  ASSERT_EQ(factory.Create(kStartedProgId, first), S_OK);
  ASSERT_EQ(factory.Create(kStartedProgId, second), S_OK);
  EXPECT_EQ(SimComServer::RunningSimulators().size(), before + 1) << "one server for both clients";
  first.reset();
  EXPECT_EQ(SimComServer::RunningSimulators().size(), before + 1) << "the second client still holds it";
  second.reset();
  EXPECT_TRUE(PumpMessagesUntil([&] { return SimComServer::RunningSimulators().size() == before; }, 10s))
      << "the server COM started is still running";
  SimComServer(kStartedProgId).KillOthers();  // none when the test passed
}

TEST_F(ComOpcClientSingleUseTest, AKilledServerIsLostAndItsSuccessorServesANewConnection) {
  const std::vector<uint32_t> handles = AddItems({"Pressure"});
  server_.Kill();
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), RPC_E_DISCONNECTED);
  uint32_t revised = 0;
  std::shared_ptr<OpcGroup> another;
  EXPECT_EQ(opcServer_->AddGroup("another", true, 50, 1, 0.0f, 0, serverGroup_, revised, another), RPC_E_DISCONNECTED);
  EXPECT_FALSE(another);

  const Status started = server_.Start();
  ASSERT_TRUE(started.ok()) << started.message();
  group_.reset();
  ASSERT_EQ(factory_->Create(kProgId, opcServer_), S_OK);
  ASSERT_EQ(AddGroup(), S_OK);
  const std::vector<uint32_t> renewed = AddItems({"Pressure"});
  Control({"set", "Pressure", "7"});
  EXPECT_EQ(group_->Read(DataSource::Cache, renewed, states, errors), S_OK);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].value.toDouble(), 7.0);
}

TEST_F(ComOpcClientTest, AStoppedServerIsLostToItsClient) {
  const std::vector<uint32_t> handles = AddItems({"Level"});
  const ControlOutcome stop = server_.Control({"stop"});
  EXPECT_EQ(stop.status, 0) << stop.err;
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group_->Read(DataSource::Cache, handles, states, errors), RPC_E_DISCONNECTED);
  EXPECT_EQ(server_.Control({"get", "Level"}).status, 3);  // no live server
}

// A single-use server takes one client; COM starts the next one's server itself, with
// -Embedding and --single-use, and that server ends once its client lets go of it.
TEST_F(ComOpcClientSingleUseTest, COMStartsAServerForASecondClientThatEndsWithIt) {
  ASSERT_EQ(SimComServer::RunningSimulators().size(), 1u);
  std::shared_ptr<OpcServer> second;
  ASSERT_EQ(factory_->Create(kProgId, second), S_OK);
  EXPECT_EQ(SimComServer::RunningSimulators().size(), 2u);
  std::shared_ptr<OpcGroup> group;
  uint32_t handle = 0;
  uint32_t revised = 0;
  EXPECT_EQ(second->AddGroup("second", true, 50, 2, 0.0f, 0, handle, revised, group), S_OK);
  group.reset();
  second.reset();
  EXPECT_TRUE(PumpMessagesUntil([] { return SimComServer::RunningSimulators().size() == 1; }, 10s))
      << "the server COM started is still running";
  server_.KillOthers();  // none when the test passed; no process the test caused outlives it
}

TEST_F(ComOpcClientTest, WatchersSeeTheClientsWritesAndTheStop) {
  const std::vector<uint32_t> handles = AddItems({"Setpoint"});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::optional<opcsim::com::ControlPipe> watch = opcsim::com::ControlPipe::Open(kProgId, deadline);
  ASSERT_TRUE(watch.has_value());
  ASSERT_TRUE(watch->WriteAll(std::string("watch\t") + kProgId + "\n", deadline));
  EXPECT_EQ(watch->ReadLine(deadline), std::string("watching ") + kProgId);
  std::vector<HRESULT> errors;
  const std::vector<Variant> values{Variant::R8(5)};
  ASSERT_EQ(group_->Write(handles, values, errors), S_OK);
  EXPECT_EQ(watch->ReadLine(deadline), "write Setpoint = 5 (r8, quality 0xC0)");
  ASSERT_EQ(group_->Write(handles, values, errors), S_OK);
  EXPECT_EQ(watch->ReadLine(deadline), "write Setpoint = 5 (r8, quality 0xC0), unchanged");
  Control({"quality", "Setpoint", "0x18"});
  EXPECT_EQ(watch->ReadLine(deadline), "quality Setpoint = 5 (r8, quality 0x18)");
  Control({"stop"});
  EXPECT_FALSE(watch->ReadLine(deadline).has_value());
  EXPECT_TRUE(watch->closed());
}

TEST_F(ComOpcClientTest, RemovesItsGroup) {
  EXPECT_EQ(opcServer_->RemoveGroup(serverGroup_, true), S_OK);
  EXPECT_EQ(opcServer_->RemoveGroup(serverGroup_, true), E_INVALIDARG);
}

TEST_F(ComOpcClientTest, AnUnregisteredProgIdIsAClassNotRegistered) {
  std::shared_ptr<OpcServer> none;
  EXPECT_EQ(factory_->Create("Velkaro.NotRegistered.1", none), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(none);
  // The call that failed is named with COM's own result, which the gateway's log shows.
  EXPECT_EQ(factory_->LastFailure().call, "CLSIDFromProgID");
  EXPECT_EQ(static_cast<uint32_t>(factory_->LastFailure().result), 0x800401F3u);  // CO_E_CLASSSTRING
}

}  // namespace
}  // namespace velkaro::opc::com
