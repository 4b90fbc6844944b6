/*
 * Tests SimEngine through the OpcServer sessions and OpcGroup objects it hands out: group names
 * and handles, adding items under the AnyItem and Strict policies, cached reads, client writes,
 * and control-side Set and SetQuality. Watchers hear these changes, and the tests also cover what
 * happens when groups, sessions or the engine itself go away. A session works only while the
 * engine is owned by a shared_ptr, and dropped sessions fail later calls with RPC_E_DISCONNECTED.
 * The last test covers SimServerRegistry, which maps ProgIDs to engines.
 */
#include "tools/opcsim/sim_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "opc/data_stream.h"
#include "tests/opcsim/sim_engine_fixture.h"
#include "tests/support/manual_clock.h"
#include "tools/opcsim/sim_server_registry.h"

namespace velkaro::opcsim {
namespace {

using namespace velkaro::opc;

using SimEngineTest = SimEngineFixture;

// Names need to differ only within a session, while server group handles differ across the whole
// engine.
TEST_F(SimEngineTest, GroupNamesAreUniquePerSessionAndHandlesPerEngine) {
  uint32_t first = 0, second = 0, other = 0;
  AddGroup(*session, "ASynchronous", &first);
  AddGroup(*session, "AsincWrite", &second);
  auto otherSession = Connect();
  AddGroup(*otherSession, "ASynchronous", &other);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_NE(other, first);
  EXPECT_NE(other, second);

  uint32_t handle = 0, revised = 0;
  std::shared_ptr<OpcGroup> group;
  // A duplicate name gives no group and leaves the engine with the same three groups.
  EXPECT_EQ(session->AddGroup("ASynchronous", true, 100, 0, 0.0f, 0, handle, revised, group), OPC_E_DUPLICATENAME);
  EXPECT_EQ(group, nullptr);
  EXPECT_EQ(engine->Groups().size(), 3u);
}

TEST_F(SimEngineTest, AddItemsGivesAHandlePerItemAndAnErrorPerBadItem) {
  auto group = AddGroup(*session, "G");
  // The empty id is refused for its item alone. The call then returns S_FALSE, and the good items
  // still get handles.
  const std::vector<ItemDef> defs = {{"", "Tank.Level", true, 10}, {"", "", true, 11}, {"", "Tank.Level", true, 12}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group->AddItems(defs, results, errors), S_FALSE);
  ASSERT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID, S_OK}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NE(results[0].serverHandle, 0u);
  EXPECT_EQ(results[1].serverHandle, 0u);
  EXPECT_NE(results[2].serverHandle, results[0].serverHandle);  // the same item twice: two handles
  EXPECT_EQ(engine->Groups().front().itemCount, 2u);
  // An empty item list is refused as a whole call.
  EXPECT_EQ(group->AddItems({}, results, errors), E_INVALIDARG);
}

TEST_F(SimEngineTest, StrictEngineKnowsOnlyItsListedItems) {
  // Replaces the fixture's engine and session with Strict ones, since the fixture's session
  // belongs to the AnyItem engine.
  engine = std::make_shared<SimEngine>(clock, ItemPolicy::Strict);
  session = Connect();
  ASSERT_TRUE(engine->Define("Known"));
  // Define refuses an empty id.
  EXPECT_FALSE(engine->Define(""));
  auto group = AddGroup(*session, "G");
  const std::vector<ItemDef> defs = {{"", "Known", true, 1}, {"", "Other", true, 2}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group->AddItems(defs, results, errors), S_FALSE);
  EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_UNKNOWNITEMID}));
  // Under Strict, an unlisted item is also unknown to Set, Get and Dump.
  EXPECT_EQ(engine->Set("Other", Variant::R8(1)), OPC_E_UNKNOWNITEMID);
  EXPECT_FALSE(engine->Get("Other").has_value());
  ASSERT_EQ(engine->Dump().size(), 1u);
  EXPECT_EQ(engine->Dump().front().itemId, "Known");
}

TEST_F(SimEngineTest, ReadGivesCachedValuesQualitiesAndClientHandlesInHandleOrder) {
  auto group = AddGroup(*session, "G");
  const auto handles = AddItems(*group, {"A", "B"});
  ASSERT_EQ(engine->Set("A", Variant::R8(1.25)), S_OK);
  ASSERT_EQ(engine->SetQuality("B", 0x40), S_OK);
  auto otherGroup = AddGroup(*session, "H");
  const auto foreign = AddItems(*otherGroup, {"A"});

  // States come back in the order asked, not the order the items were added. foreign[0] belongs to
  // group H, so it is an invalid handle here.
  const std::vector<uint32_t> request = {handles[1], handles[0], foreign[0]};
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group->Read(DataSource::Cache, request, states, errors), S_FALSE);
  ASSERT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_INVALIDHANDLE}));
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].clientHandle, 2u);
  EXPECT_EQ(states[0].quality, 0x40);
  // SetQuality alone gives B quality 0x40 and no value, while Set gave A good quality.
  EXPECT_TRUE(states[0].value.isEmpty());
  EXPECT_EQ(states[1].clientHandle, 1u);
  EXPECT_EQ(states[1].quality, kQualityGood);
  EXPECT_EQ(states[1].value.asReal(), 1.25);
  // A refused handle still gets a state entry, with quality 0.
  EXPECT_EQ(states[2].quality, 0);

  // The call's result rule: the first item's error decides.
  const std::vector<uint32_t> badFirst = {foreign[0], handles[0]};
  EXPECT_EQ(ItemsResult(group->Read(DataSource::Device, badFirst, states, errors), errors), OPC_E_INVALIDHANDLE);
}

TEST_F(SimEngineTest, WriteStoresTheValueAndReportsEveryWriteToWatchers) {
  std::vector<SimChange> seen;
  engine->AddWatcher([&](const SimChange& change) { seen.push_back(change); });
  auto group = AddGroup(*session, "AsincWrite");
  const auto handles = AddItems(*group, {"Valve"});
  // SetQuality is itself reported to watchers, so it is the first of the three changes seen.
  ASSERT_EQ(engine->SetQuality("Valve", 0x00), S_OK);
  clock.Advance(std::chrono::seconds(5));

  std::vector<HRESULT> errors;
  const std::vector<Variant> values = {Variant::R8(3.5)};
  ASSERT_EQ(group->Write(handles, values, errors), S_OK);
  // Writing the same value again is still reported, flagged as not changed.
  ASSERT_EQ(group->Write(handles, values, errors), S_OK);  // the same value again

  const auto item = engine->Get("Valve");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->value.type(), VT_R8);
  EXPECT_EQ(item->value.asReal(), 3.5);
  EXPECT_EQ(item->quality, 0x00);  // a write leaves the quality alone
  // The write stamps the item with the clock's time after the 5 s advance, as a FILETIME.
  EXPECT_EQ(item->timeStamp, FileTimeFromLocal(clock.Now()));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].cause, SimChangeCause::SetQuality);
  EXPECT_EQ(seen[1].cause, SimChangeCause::ClientWrite);
  EXPECT_EQ(seen[1].itemId, "Valve");
  EXPECT_EQ(seen[1].value.asReal(), 3.5);
  EXPECT_TRUE(seen[1].changed);
  EXPECT_EQ(seen[2].cause, SimChangeCause::ClientWrite);
  EXPECT_FALSE(seen[2].changed);
}

// As real servers do, an item nobody has written yet holds an empty placeholder of quality
// "waiting for initial data"; its first value, from a client or from the control side, makes it
// good (a change even when the value is the placeholder's), while a quality set by hand stays.
TEST_F(SimEngineTest, ItemsWaitForInitialDataUntilTheirFirstValue) {
  std::vector<SimChange> seen;
  engine->AddWatcher([&](const SimChange& change) { seen.push_back(change); });
  auto group = AddGroup(*session, "G");
  const auto handles = AddItems(*group, {"Written", "Set", "Marked", "Never"});
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  // Before any value, every item reads empty with waiting-for-initial-data quality.
  ASSERT_EQ(group->Read(DataSource::Cache, handles, states, errors), S_OK);
  for (const ItemState& state : states) {
    EXPECT_EQ(state.quality, kQualityWaitingForInitialData);
    EXPECT_TRUE(state.value.isEmpty());
  }

  // Written gets 0.0 from a client write, and Set gets an empty Variant like the placeholder's.
  // Marked gets a quality by hand and then a value, and Never gets nothing.
  ASSERT_EQ(group->Write(std::span(handles).first(1), std::vector<Variant>{Variant::R8(0.0)}, errors), S_OK);
  ASSERT_EQ(engine->Set("Set", Variant()), S_OK);
  ASSERT_EQ(engine->SetQuality("Marked", 0x18), S_OK);
  ASSERT_EQ(engine->Set("Marked", Variant::I4(1)), S_OK);

  ASSERT_EQ(group->Read(DataSource::Cache, handles, states, errors), S_OK);
  EXPECT_EQ(states[0].quality, kQualityGood);
  EXPECT_EQ(states[0].value.asReal(), 0.0);
  EXPECT_EQ(states[1].quality, kQualityGood);
  EXPECT_EQ(states[2].quality, 0x18);
  EXPECT_EQ(states[3].quality, kQualityWaitingForInitialData);
  // Four reports: the write, the Set of the placeholder's value, the SetQuality, and the Set of
  // Marked.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].changed);
  EXPECT_EQ(seen[0].quality, kQualityGood);
  EXPECT_EQ(seen[1].cause, SimChangeCause::Set) << "the placeholder's own value, now good, is a change";
  EXPECT_EQ(seen[1].quality, kQualityGood);
}

// With InitialItems::Good, a defined item is good from the start but still empty, under both
// policies.
TEST(SimEngineBehaviourTest, InitiallyGoodItemsAreEmptyAndGoodFromTheStart) {
  test::ManualClock clock;
  for (const ItemPolicy policy : {ItemPolicy::AnyItem, ItemPolicy::Strict}) {
    auto engine = std::make_shared<SimEngine>(clock, policy, SimBehaviour{.initialItems = InitialItems::Good});
    ASSERT_TRUE(engine->Define("Level"));
    const std::optional<SimItem> item = engine->Get("Level");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->quality, kQualityGood);
    EXPECT_TRUE(item->value.isEmpty());
  }
}

TEST_F(SimEngineTest, ControlSetReportsChangesOnlyAndRemovedWatchersHearNothing) {
  std::vector<SimChange> seen;
  const uint32_t watcher = engine->AddWatcher([&](const SimChange& change) { seen.push_back(change); });
  // Pump was never defined; the AnyItem engine accepts Set on it.
  ASSERT_EQ(engine->Set("Pump", Variant::I4(1)), S_OK);
  ASSERT_EQ(engine->Set("Pump", Variant::I4(1)), S_OK);
  // The repeated I4 Set is not reported, but the R8 one is because its type differs, so two
  // changes are seen.
  ASSERT_EQ(engine->Set("Pump", Variant::R8(1)), S_OK);  // another kind is another value
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].value.type(), VT_R8);
  engine->RemoveWatcher(watcher);
  ASSERT_EQ(engine->Set("Pump", Variant::I4(2)), S_OK);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(engine->Set("", Variant::I4(2)), OPC_E_INVALIDITEMID);
}

TEST_F(SimEngineTest, WriteWithBadArgumentsStoresNothing) {
  auto group = AddGroup(*session, "G");
  const auto handles = AddItems(*group, {"A", "B"});
  std::vector<HRESULT> errors;
  const std::vector<Variant> one = {Variant::I4(5)};
  // One value for two handles, and empty lists, are refused as whole calls.
  EXPECT_EQ(group->Write(handles, one, errors), E_INVALIDARG);
  EXPECT_EQ(group->Write({}, {}, errors), E_INVALIDARG);
  // handles[0] + 1000 is expected to be no handle of this group. The bad entry is skipped while B
  // is still written.
  const std::vector<uint32_t> mixed = {handles[0] + 1000, handles[1]};
  const std::vector<Variant> two = {Variant::I4(5), Variant::I4(6)};
  EXPECT_EQ(group->Write(mixed, two, errors), S_FALSE);
  EXPECT_EQ(errors, (std::vector<HRESULT>{OPC_E_INVALIDHANDLE, S_OK}));
  EXPECT_TRUE(engine->Get("A")->value.isEmpty());
  EXPECT_EQ(engine->Get("B")->value.asSigned(), 6);
}

TEST_F(SimEngineTest, RemovedGroupIsGoneForItsSessionAndOthersCannotRemoveIt) {
  uint32_t handle = 0;
  auto group = AddGroup(*session, "G", &handle);
  const auto handles = AddItems(*group, {"A"});
  auto otherSession = Connect();
  // Only the session that made a group can remove it; any other gets E_INVALIDARG.
  EXPECT_EQ(otherSession->RemoveGroup(handle, false), E_INVALIDARG);
  EXPECT_EQ(session->RemoveGroup(handle, false), S_OK);
  EXPECT_TRUE(engine->Groups().empty());
  EXPECT_EQ(session->RemoveGroup(handle, false), E_INVALIDARG);

  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  // Calls on a removed group's object fail with E_FAIL.
  EXPECT_EQ(group->Read(DataSource::Cache, handles, states, errors), E_FAIL);
  uint32_t connection = 7;
  EXPECT_EQ(group->DUnadvise(connection), E_FAIL);
  AddGroup(*session, "G");  // the name is free again
}

TEST_F(SimEngineTest, DroppingASessionRemovesItsGroupsOnly) {
  AddGroup(*session, "Diagnostic");
  auto otherSession = Connect();
  uint32_t keptHandle = 0;
  auto kept = AddGroup(*otherSession, "Diagnostic", &keptHandle);
  auto orphan = AddGroup(*session, "ASynchronous");
  EXPECT_EQ(engine->SessionCount(), 2u);

  // Releasing the last reference to a session removes its groups. The other session's group of the
  // same name stays, and calls on the orphaned group return RPC_E_DISCONNECTED.
  session.reset();
  EXPECT_EQ(engine->SessionCount(), 1u);
  ASSERT_EQ(engine->Groups().size(), 1u);
  EXPECT_EQ(engine->Groups().front().serverGroup, keptHandle);
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  const std::vector<ItemDef> defs = {{"", "A", true, 1}};
  EXPECT_EQ(orphan->AddItems(defs, results, errors), RPC_E_DISCONNECTED);
  EXPECT_EQ(kept->AddItems(defs, results, errors), S_OK);
}

TEST_F(SimEngineTest, LostServerFailsEveryCallOfOpenSessions) {
  auto group = AddGroup(*session, "G");
  // DropSessions removes every group and session, and both the server and group objects then
  // answer RPC_E_DISCONNECTED.
  engine->DropSessions();
  EXPECT_TRUE(engine->Groups().empty());
  EXPECT_EQ(engine->SessionCount(), 0u);
  uint32_t handle = 0, revised = 0;
  std::shared_ptr<OpcGroup> again;
  EXPECT_EQ(session->AddGroup("G", true, 100, 0, 0.0f, 0, handle, revised, again), RPC_E_DISCONNECTED);
  uint32_t connection = 0;
  EXPECT_EQ(group->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, nullptr, connection), RPC_E_DISCONNECTED);

  auto fresh = Connect();  // a reconnection works
  AddGroup(*fresh, "G");

  // Once the engine is released, a session still held fails with RPC_E_DISCONNECTED.
  engine.reset();  // the server process is gone
  EXPECT_EQ(fresh->RemoveGroup(1, false), RPC_E_DISCONNECTED);
}

TEST_F(SimEngineTest, StatusReportsARunningServerWithTheSessionsGroupsAndFailsOnceTheSessionIsLost) {
  const uint64_t started = FileTimeFromLocal(clock.Now());
  clock.Advance(std::chrono::seconds(5));
  AddGroup(*session, "A");
  AddGroup(*session, "B");
  // The temporary session is released at the end of this statement, which removes its group, so
  // only two groups are counted.
  AddGroup(*Connect(), "Other");  // another client's group, removed with its session

  ServerStatus status;
  ASSERT_EQ(session->GetStatus(status), S_OK);
  EXPECT_EQ(status.state, ServerState::Running);
  EXPECT_EQ(status.groupCount, 2u);
  // startTime is the clock at engine creation, before the 5 s advance; currentTime is the clock
  // now.
  EXPECT_EQ(status.startTime, started);
  EXPECT_EQ(status.currentTime, FileTimeFromLocal(clock.Now()));

  // Count 1 fails one GetStatus, and the next call succeeds again.
  ASSERT_TRUE(engine->FailNext("GetStatus", 1, E_FAIL));
  EXPECT_EQ(session->GetStatus(status), E_FAIL);
  EXPECT_EQ(session->GetStatus(status), S_OK);
  engine->DropSessions();
  EXPECT_EQ(session->GetStatus(status), RPC_E_DISCONNECTED);
}

TEST(SimEngineOwnershipTest, EngineNotOwnedBySharedPointerCannotHandOutSessions) {
  test::ManualClock clock;
  SimEngine engine(clock, ItemPolicy::AnyItem);
  std::shared_ptr<OpcServer> session;
  // Connect needs the engine to be owned by a shared_ptr. An engine on the stack gives E_FAIL and
  // no session.
  EXPECT_EQ(engine.Connect(session), E_FAIL);
  EXPECT_EQ(session, nullptr);
}

TEST(SimServerRegistryTest, CreatesSessionsOfRegisteredProgIdsOnly) {
  test::ManualClock clock;
  SimServerRegistry registry;
  auto engine = std::make_shared<SimEngine>(clock, ItemPolicy::AnyItem);
  registry.Register("TraceMode.OPC_Gateway", engine);
  std::shared_ptr<OpcServer> server;
  EXPECT_EQ(registry.Create("TraceMode.OPC_Gateway", server), S_OK);
  EXPECT_NE(server, nullptr);
  EXPECT_EQ(engine->SessionCount(), 1u);

  std::shared_ptr<OpcServer> unknown;
  // ProgID lookup is case-sensitive.
  EXPECT_EQ(registry.Create("tracemode.opc_gateway", unknown), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(unknown, nullptr);
  registry.Unregister("TraceMode.OPC_Gateway");
  EXPECT_EQ(registry.Create("TraceMode.OPC_Gateway", unknown), REGDB_E_CLASSNOTREG);
  // Unregistering stops new sessions but leaves open ones in place.
  EXPECT_EQ(engine->SessionCount(), 1u);  // the open session stays
}

}  // namespace
}  // namespace velkaro::opcsim
