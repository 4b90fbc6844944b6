/*
 * Tests the engine's fault injection. FailNext makes the next count calls of a named operation
 * return a given failure code. StallAfter makes the engine stall once a count of calls of an
 * operation has been answered, optionally counting only calls that name one item. Each test starts
 * from the fixture's session with one group "G" holding item "A". Each operation is wrapped in a
 * lambda that can be called repeatedly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/opcsim/sim_engine_fixture.h"

namespace velkaro::opcsim {
namespace {

using namespace velkaro::opc;

// Adds group "G" with the single item "A" to the fixture's session, as the target for the injected
// faults.
class SimFaultInjectionTest : public SimEngineFixture {
 protected:
  void SetUp() override {
    SimEngineFixture::SetUp();
    group = AddGroup(*session, "G", &groupHandle);
    handles = AddItems(*group, {"A"});
  }

  std::shared_ptr<OpcGroup> group;
  uint32_t groupHandle = 0;
  std::vector<uint32_t> handles;
  int groupsMade = 0;      // numbers the names of the groups the calls create
  uint32_t subscribed = 0;  // the connection a DUnadvise call ends
  // A sink that ignores notifications, for DAdvise calls whose data isn't checked.
  struct NullSink final : AdviseSink {
    void OnDataChange(uint32_t, std::span<const uint8_t>) override {}
  };
  std::shared_ptr<AdviseSink> sink = std::make_shared<NullSink>();
};

struct Operation {
  const char* name;
  // Calls the operation once and returns its result.
  std::function<HRESULT()> call;
};

TEST_F(SimFaultInjectionTest, NextCallsOfTheNamedOperationFailThenItWorksAgain) {
  // Each lambda must succeed when called again after its failures, so it makes what it needs each
  // time: fresh group names, or a connection to end.
  const Operation operations[] = {
      {"Create",
       [&] {
         std::shared_ptr<OpcServer> server;
         return engine->Connect(server);
       }},
      {"AddGroup",
       [&] {
         uint32_t handle = 0, revised = 0;
         std::shared_ptr<OpcGroup> created;
         return session->AddGroup("X" + std::to_string(++groupsMade), true, 100, 0, 0.0f, 0, handle, revised,
                                    created);
       }},
      {"AddItems",
       [&] {
         std::vector<ItemResult> results;
         std::vector<HRESULT> errors;
         const std::vector<ItemDef> defs = {{"", "B", true, 2}};
         return group->AddItems(defs, results, errors);
       }},
      {"Read",
       [&] {
         std::vector<ItemState> states;
         std::vector<HRESULT> errors;
         return group->Read(DataSource::Cache, handles, states, errors);
       }},
      {"Write",
       [&] {
         std::vector<HRESULT> errors;
         const std::vector<Variant> values = {Variant::I4(1)};
         return group->Write(handles, values, errors);
       }},
      {"DAdvise",
       [&] {
         uint32_t connection = 0;
         const HRESULT result = group->DAdvise(cfOpcStmFormatDataTime, 0, sink, connection);
         // Ends the connection it made, so each call leaves no subscription behind.
         if (Succeeded(result)) group->DUnadvise(connection);
         return result;
       }},
      {"DUnadvise",
       [&] {
         // Subscribes only when no connection is open, so failed DUnadvise calls find the same
         // connection again; only a success clears it.
         if (subscribed == 0) group->DAdvise(cfOpcStmFormatData, 0, sink, subscribed);
         const HRESULT result = group->DUnadvise(subscribed);
         if (Succeeded(result)) subscribed = 0;
         return result;
       }},
      {"RemoveGroup",
       [&] {
         uint32_t handle = 0, revised = 0;
         std::shared_ptr<OpcGroup> created;
         // The group is made first, so that only the removal is affected by the armed failure.
         session->AddGroup("R" + std::to_string(++groupsMade), true, 100, 0, 0.0f, 0, handle, revised, created);
         return session->RemoveGroup(handle, false);
       }},
      {"GetStatus",
       [&] {
         ServerStatus status;
         return session->GetStatus(status);
       }},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    // With count 2, two calls fail with the given code and the third succeeds.
    ASSERT_TRUE(engine->FailNext(operation.name, 2, E_OUTOFMEMORY));
    EXPECT_EQ(operation.call(), E_OUTOFMEMORY);
    EXPECT_EQ(operation.call(), E_OUTOFMEMORY);
    EXPECT_EQ(operation.call(), S_OK);
  }
}

TEST_F(SimFaultInjectionTest, FailedCallsChangeNothing) {
  ASSERT_TRUE(engine->FailNext("Write", 1, E_FAIL));
  std::vector<HRESULT> errors;
  const std::vector<Variant> values = {Variant::I4(9)};
  EXPECT_EQ(group->Write(handles, values, errors), E_FAIL);
  // A failed call fills no per-item errors and stores nothing.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(engine->Get("A")->value.isEmpty());

  // The armed code is returned even though the name "New" is free.
  ASSERT_TRUE(engine->FailNext("AddGroup", 1, OPC_E_DUPLICATENAME));
  uint32_t handle = 0, revised = 0;
  std::shared_ptr<OpcGroup> created;
  EXPECT_EQ(session->AddGroup("New", true, 100, 0, 0.0f, 0, handle, revised, created), OPC_E_DUPLICATENAME);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(engine->Groups().size(), 1u);

  ASSERT_TRUE(engine->FailNext("Create", 1, REGDB_E_CLASSNOTREG));
  std::shared_ptr<OpcServer> server;
  EXPECT_EQ(engine->Connect(server), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(server, nullptr);
  EXPECT_EQ(engine->SessionCount(), 1u);
}

TEST_F(SimFaultInjectionTest, CountZeroDisarmsAndBadRequestsAreRefused) {
  ASSERT_TRUE(engine->FailNext("Read", 5, E_FAIL));
  // A count of 0 disarms the pending five failures.
  ASSERT_TRUE(engine->FailNext("Read", 0, E_FAIL));
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
  EXPECT_EQ(group->Read(DataSource::Cache, handles, states, errors), S_OK);

  // FailNext refuses unknown operations, names in a different case, and success codes.
  EXPECT_FALSE(engine->FailNext("Browse", 1, E_FAIL));
  EXPECT_FALSE(engine->FailNext("read", 1, E_FAIL));
  EXPECT_FALSE(engine->FailNext("Read", 1, S_FALSE));  // not a failure
  EXPECT_EQ(group->Read(DataSource::Cache, handles, states, errors), S_OK);
}

// The server hangs once the calls it was to answer have been made: the notifications stop, and
// the socket form stops taking its clients' requests (tests/opc/sim).
TEST_F(SimFaultInjectionTest, AStallComesAfterTheCallsToAnswerAndLasts) {
  struct CountingSink final : AdviseSink {
    void OnDataChange(uint32_t, std::span<const uint8_t>) override { ++notifications; }
    int notifications = 0;
  };
  auto counting = std::make_shared<CountingSink>();
  uint32_t connection = 0;
  ASSERT_EQ(group->DAdvise(cfOpcStmFormatDataTime, 0, counting, connection), S_OK);
  std::vector<HRESULT> errors;
  const auto write = [&](int value) { return group->Write(handles, std::vector<Variant>{Variant::I4(value)}, errors); };

  EXPECT_FALSE(engine->StallAfter("Browse", 1));
  ASSERT_TRUE(engine->StallAfter("Write", 5));
  ASSERT_TRUE(engine->StallAfter("Write", 0));  // disarmed before it came
  EXPECT_EQ(write(1), S_OK);
  EXPECT_FALSE(engine->Stalled());

  // With count 2, the first Write and a Read of another operation leave the engine running, and
  // notifications still arrive.
  ASSERT_TRUE(engine->StallAfter("Write", 2));
  EXPECT_EQ(write(2), S_OK);
  std::vector<ItemState> states;
  EXPECT_EQ(group->Read(DataSource::Cache, handles, states, errors), S_OK);  // another operation
  EXPECT_FALSE(engine->Stalled());
  engine->Tick(clock.SteadyNow());
  EXPECT_EQ(counting->notifications, 1);

  // The second Write is still answered and stores 3. The engine then stalls, so the later Set and
  // Tick send no notification.
  EXPECT_EQ(write(3), S_OK);  // the last call answered
  EXPECT_TRUE(engine->Stalled());
  EXPECT_EQ(engine->Get("A")->value.asSigned(), 3);
  engine->Set("A", Variant::I4(4));
  clock.Advance(std::chrono::seconds(2));
  engine->Tick(clock.SteadyNow());
  EXPECT_EQ(counting->notifications, 1);
  // A count of 0 no longer undoes a stall once it has been reached.
  ASSERT_TRUE(engine->StallAfter("Write", 0));
  EXPECT_TRUE(engine->Stalled());  // a stall reached lasts
}

TEST_F(SimFaultInjectionTest, AStallOnAnItemCountsOnlyTheCallsThatNameIt) {
  const auto other = AddGroup(*session, "H");
  const std::vector<uint32_t> otherHandles = AddItems(*other, {"B", "C"});
  std::vector<HRESULT> errors;
  const std::vector<Variant> two = {Variant::I4(1), Variant::I4(2)};

  // With an item named, only calls of the operation that name C count. The Write of A and the Read
  // naming C do not; the Write naming B and C does.
  ASSERT_TRUE(engine->StallAfter("Write", 1, "C"));
  EXPECT_EQ(group->Write(handles, std::vector<Variant>{Variant::I4(1)}, errors), S_OK);  // writes A only
  std::vector<ItemState> states;
  EXPECT_EQ(other->Read(DataSource::Cache, otherHandles, states, errors), S_OK);  // names C, but reads
  EXPECT_FALSE(engine->Stalled());
  EXPECT_EQ(other->Write(otherHandles, two, errors), S_OK);
  EXPECT_TRUE(engine->Stalled());
}

}  // namespace
}  // namespace velkaro::opcsim
