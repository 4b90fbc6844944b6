/*
 * Tests the simulator's data-change subscriptions. The fixture adds group "ASynchronous" with
 * items A, B and C, which the expectations key by client handles 1, 2 and 3. Each test advises a
 * RecordingSink, sets values through the engine, then advances a manual clock and calls Tick, the
 * only place notifications are delivered. Each callback block is decoded by DataStreamReader into
 * a Notification. The cases cover priming, one latest value per changed item per period, held back
 * busy sinks, many groups, stream formats and variant layouts, advise errors, teardown, reentrant
 * sinks, and a writer on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "opc/data_stream.h"
#include "base/little_endian.h"
#include "tests/opcsim/sim_engine_fixture.h"

namespace velkaro::opcsim {
namespace {

using namespace velkaro::opc;
using std::chrono::milliseconds;

// Notification holds one decoded callback: the format it came in, the stream header, and every
// entry in block order.
struct Notification {
  uint32_t format = 0;
  StreamHeader header;
  std::vector<StreamEntry> items;

  // Client handle -> value as a number, for the items of good or bad quality alike.
  std::map<uint32_t, double> Values() const {
    std::map<uint32_t, double> values;
    for (const StreamEntry& item : items) values[item.clientHandle] = item.value.value.toDouble().value_or(-999);
    return values;
  }
};

// Decodes every notification it receives; onData runs inside the callback when set. It paces
// its notifications, and is busy while `busy` is set.
class RecordingSink final : public PacedSink {
 public:
  // While this returns true, the engine holds notifications back and sends them once it turns
  // false (see the busy test).
  bool Busy() const override { return busy; }
  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override {
    const DataStreamReader reader(format, block);
    EXPECT_TRUE(reader.ok());
    // The block's first four bytes, read little-endian, must equal its length. When the reader
    // fails, 0 is expected instead, which fails the check for any non-empty block.
    EXPECT_EQ(block.size(), reader.ok() ? GetLittleEndian<uint32_t>(block.data()) : 0u);  // dwSize
    Notification notification{format, reader.header(), {}};
    for (uint32_t i = 0; i < reader.itemCount(); ++i) notification.items.push_back(reader.Item(i));
    received.push_back(std::move(notification));
    // onData runs after the notification is stored, so a callback that looks at received already
    // sees it.
    if (onData) onData();
  }

  std::vector<Notification> received;
  std::function<void()> onData;
  bool busy = false;
};

class SimSubscriptionTest : public SimEngineFixture {
 protected:
  void SetUp() override {
    SimEngineFixture::SetUp();
    group = AddGroup(*session, "ASynchronous");
    handles = AddItems(*group, {"A", "B", "C"});
  }

  // The default format carries time stamps, and a successful advise must hand back a non-zero
  // connection.
  uint32_t Advise(uint32_t advf, uint32_t format = cfOpcStmFormatDataTime) {
    uint32_t connection = 0;
    EXPECT_EQ(group->DAdvise(format, advf, sink, connection), S_OK);
    EXPECT_NE(connection, 0u);
    return connection;
  }

  // Delivery happens only inside Tick, so advancing the clock and ticking once lets a test place
  // each period boundary exactly.
  void TickAfter(milliseconds elapsed) {
    clock.Advance(elapsed);
    engine->Tick(clock.SteadyNow());
  }

  std::shared_ptr<OpcGroup> group;
  std::vector<uint32_t> handles;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(SimSubscriptionTest, PrimeFirstSendsEveryItemAtTheNextTickOnly) {
  ASSERT_EQ(engine->Set("A", Variant::R8(1.5)), S_OK);
  Advise(ADVF_PRIMEFIRST);
  EXPECT_TRUE(sink->received.empty());  // nothing is delivered outside Tick
  TickAfter(milliseconds(0));
  ASSERT_EQ(sink->received.size(), 1u);
  // A was set to 1.5 before the advise; B and C were never written and read as 0. The prime
  // includes all three.
  EXPECT_EQ(sink->received[0].Values(), (std::map<uint32_t, double>{{1, 1.5}, {2, 0}, {3, 0}}));
  TickAfter(milliseconds(1000));
  EXPECT_EQ(sink->received.size(), 1u);  // nothing changed since
}

TEST_F(SimSubscriptionTest, EachPeriodCarriesOnlyTheLatestValueOfItemsThatChanged) {
  Advise(ADVF_PRIMEFIRST);
  TickAfter(milliseconds(0));
  ASSERT_EQ(engine->Set("B", Variant::I4(5)), S_OK);
  ASSERT_EQ(engine->Set("B", Variant::I4(6)), S_OK);
  // 999 ms after the prime is one short of the period. At 1000 ms, B goes out once with its latest
  // value 6, and the 5 is never sent.
  TickAfter(milliseconds(999));
  EXPECT_EQ(sink->received.size(), 1u);  // the period has not elapsed
  TickAfter(milliseconds(1));
  ASSERT_EQ(sink->received.size(), 2u);
  EXPECT_EQ(sink->received[1].Values(), (std::map<uint32_t, double>{{2, 6}}));

  ASSERT_EQ(engine->Set("C", Variant::I4(7)), S_OK);
  ASSERT_EQ(engine->Set("A", Variant::I4(8)), S_OK);
  // Two items changed in one period go out together in a single notification.
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 3u);
  EXPECT_EQ(sink->received[2].Values(), (std::map<uint32_t, double>{{1, 8}, {3, 7}}));
}

TEST_F(SimSubscriptionTest, ABusySinkGetsTheChangesOfThePeriodsItMissedOnceItIsFree) {
  Advise(ADVF_PRIMEFIRST);
  sink->busy = true;
  TickAfter(milliseconds(0));
  // While busy, even the prime is held back. Freed 10 ms later, the sink gets all three items at
  // once, without waiting out a period.
  EXPECT_TRUE(sink->received.empty());  // the prime waits too
  sink->busy = false;
  TickAfter(milliseconds(10));
  ASSERT_EQ(sink->received.size(), 1u);
  EXPECT_EQ(sink->received[0].items.size(), 3u);

  sink->busy = true;
  ASSERT_EQ(engine->Set("A", Variant::I4(1)), S_OK);
  // Two periods pass while busy: A becomes 1, then B becomes 2 and A becomes 3. Once freed, one
  // notification carries only the latest values, A=3 and B=2.
  TickAfter(milliseconds(1000));
  ASSERT_EQ(engine->Set("B", Variant::I4(2)), S_OK);
  ASSERT_EQ(engine->Set("A", Variant::I4(3)), S_OK);
  TickAfter(milliseconds(1000));
  EXPECT_EQ(sink->received.size(), 1u);
  sink->busy = false;
  TickAfter(milliseconds(10));
  ASSERT_EQ(sink->received.size(), 2u);
  EXPECT_EQ(sink->received[1].Values(), (std::map<uint32_t, double>{{1, 3}, {2, 2}}));

  // The next period is counted from that late notification.
  ASSERT_EQ(engine->Set("C", Variant::I4(4)), S_OK);
  // The timeline is 0, 10, 1010, 2010, then the late notice at 2020. At 3019 nothing is due; at
  // 3020 one period has passed since 2020 and C goes out.
  TickAfter(milliseconds(999));
  EXPECT_EQ(sink->received.size(), 2u);
  TickAfter(milliseconds(1));
  ASSERT_EQ(sink->received.size(), 3u);
  EXPECT_EQ(sink->received[2].Values(), (std::map<uint32_t, double>{{3, 4}}));
}

TEST_F(SimSubscriptionTest, WithoutPrimeOnlyChangesAfterTheAdviseAreSent) {
  ASSERT_EQ(engine->Set("A", Variant::I4(1)), S_OK);
  // With advf 0 there is no prime, so A's value set before the advise never goes out.
  Advise(0);
  TickAfter(milliseconds(0));
  EXPECT_TRUE(sink->received.empty());
  ASSERT_EQ(engine->Set("C", Variant::I4(3)), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 1u);
  EXPECT_EQ(sink->received[0].Values(), (std::map<uint32_t, double>{{3, 3}}));
}

TEST_F(SimSubscriptionTest, AnItemThatChangedBeforeJoiningTheGroupIsSentAsAChange) {
  Advise(0);
  TickAfter(milliseconds(0));
  // D changes after the advise but before it joins the group. At the next period it is still sent,
  // with client handle 4 from its definition.
  ASSERT_EQ(engine->Set("D", Variant::I4(4)), S_OK);  // after the advise, before D is in the group
  std::vector<ItemDef> defs = {{"", "D", true, 4}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  ASSERT_EQ(group->AddItems(defs, results, errors), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 1u);
  EXPECT_EQ(sink->received[0].Values(), (std::map<uint32_t, double>{{4, 4}}));
}

TEST_F(SimSubscriptionTest, GroupsBeyondTheChangeSlotsAreNotifiedAlike) {
  std::vector<std::shared_ptr<OpcGroup>> groups;
  std::vector<std::shared_ptr<RecordingSink>> sinks;
  // Two more groups than kSlots are made, so at least two lie beyond the slots. Each holds A plus
  // its own Xi and is advised without prime.
  for (unsigned i = 0; i < GroupChangeMarks::kSlots + 2; ++i) {
    groups.push_back(AddGroup(*session, "G" + std::to_string(i)));
    AddItems(*groups.back(), {"A", "X" + std::to_string(i)});
    sinks.push_back(std::make_shared<RecordingSink>());
    uint32_t connection = 0;
    ASSERT_EQ(groups.back()->DAdvise(cfOpcStmFormatData, 0, sinks.back(), connection), S_OK);
  }
  ASSERT_EQ(engine->Set("A", Variant::I4(1)), S_OK);
  ASSERT_EQ(engine->Set("X3", Variant::I4(3)), S_OK);
  TickAfter(milliseconds(1000));
  // The second tick, with no change in between, checks that no group gets the same change twice.
  TickAfter(milliseconds(1000));  // nothing new
  for (unsigned i = 0; i < sinks.size(); ++i) {
    ASSERT_EQ(sinks[i]->received.size(), 1u) << "group " << i;
    const std::map<uint32_t, double> expected =
        i == 3 ? std::map<uint32_t, double>{{1, 1}, {2, 3}} : std::map<uint32_t, double>{{1, 1}};
    EXPECT_EQ(sinks[i]->received[0].Values(), expected) << "group " << i;
  }
}

TEST_F(SimSubscriptionTest, AGroupInTheSlotOfARemovedOneSeesOnlyItsOwnChanges) {
  uint32_t removedHandle = 0;
  auto removed = AddGroup(*session, "Removed", &removedHandle);
  AddItems(*removed, {"R"});
  // The removed group's item R changes afterwards; Fresh must not be notified of it.
  ASSERT_EQ(session->RemoveGroup(removedHandle, false), S_OK);
  auto fresh = AddGroup(*session, "Fresh");
  AddItems(*fresh, {"F"});
  uint32_t connection = 0;
  ASSERT_EQ(fresh->DAdvise(cfOpcStmFormatData, 0, sink, connection), S_OK);
  ASSERT_EQ(engine->Set("R", Variant::I4(1)), S_OK);
  TickAfter(milliseconds(1000));
  EXPECT_TRUE(sink->received.empty());
  ASSERT_EQ(engine->Set("F", Variant::I4(2)), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 1u);
  EXPECT_EQ(sink->received[0].Values(), (std::map<uint32_t, double>{{1, 2}}));
}

TEST_F(SimSubscriptionTest, QualityChangesAndClientWritesAreChanges) {
  Advise(ADVF_PRIMEFIRST);
  TickAfter(milliseconds(0));
  // Only the quality changes here, yet A goes out alone with quality 0x00.
  ASSERT_EQ(engine->SetQuality("A", 0x00), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 2u);
  ASSERT_EQ(sink->received[1].items.size(), 1u);
  EXPECT_EQ(sink->received[1].items[0].clientHandle, 1u);
  EXPECT_EQ(sink->received[1].items[0].quality, 0x00);

  // A write through a second group to B reaches the subscribed group as a change of client handle
  // 2.
  auto writer = AddGroup(*session, "AsincWrite");
  const auto writeHandles = AddItems(*writer, {"B"});
  std::vector<HRESULT> errors;
  const std::vector<Variant> values = {Variant::R8(4.5)};
  ASSERT_EQ(writer->Write(writeHandles, values, errors), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 3u);
  EXPECT_EQ(sink->received[2].Values(), (std::map<uint32_t, double>{{2, 4.5}}));
}

TEST_F(SimSubscriptionTest, BothStreamFormatsAreServedWithTheirHeaders) {
  // Two connections on one group in the two formats share one sink, so the prime yields two
  // notifications from a single Tick.
  Advise(ADVF_PRIMEFIRST, cfOpcStmFormatData);
  Advise(ADVF_PRIMEFIRST, cfOpcStmFormatDataTime);
  TickAfter(milliseconds(0));
  ASSERT_EQ(sink->received.size(), 2u);
  const uint64_t stamp = engine->Get("A")->timeStamp;
  EXPECT_NE(stamp, 0u);
  for (const Notification& notification : sink->received) {
    ASSERT_EQ(notification.items.size(), 3u);
    const bool stamped = notification.format == cfOpcStmFormatDataTime;
    // Only the time-stamped format carries A's time stamp; the plain data format gives 0. Both
    // headers show transaction id 0 and status S_OK.
    EXPECT_EQ(notification.items[0].timeStamp, stamped ? stamp : 0u);
    EXPECT_EQ(notification.header.transactionId, 0u);
    EXPECT_EQ(notification.header.status, S_OK);
  }
  EXPECT_NE(sink->received[0].format, sink->received[1].format);
}

// The placeholder of an item never written goes out as it is, quality 0x20; its first value goes
// out good.
TEST_F(SimSubscriptionTest, AnItemWaitingForInitialDataIsSentWithThatQualityThenGood) {
  Advise(ADVF_PRIMEFIRST);
  TickAfter(milliseconds(0));
  ASSERT_EQ(sink->received.size(), 1u);
  for (const StreamEntry& item : sink->received[0].items) {
    EXPECT_EQ(item.quality, kQualityWaitingForInitialData);
    EXPECT_TRUE(item.value.value.isEmpty());
  }
  // 0.0 gives the same number Values showed for the placeholder, yet this first write still goes
  // out, now with good quality.
  ASSERT_EQ(engine->Set("B", Variant::R8(0.0)), S_OK);
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 2u);
  ASSERT_EQ(sink->received[1].items.size(), 1u);
  EXPECT_EQ(sink->received[1].items[0].clientHandle, 2u);
  EXPECT_EQ(sink->received[1].items[0].quality, kQualityGood);
}

// The streams carry the VARIANTs the behaviour names, by default those of this process, as a
// server writes the VARIANTs of its own process: 24 bytes in a 64-bit one. A text reads back
// whole from either.
TEST(SimStreamVariantsTest, StreamsCarryTheVariantsOfTheServersBitnessOrTheOtherOnRequest) {
  EXPECT_EQ(SimBehaviour{}.streamVariants, sizeof(void*) == 8 ? VariantLayout::Bits64 : VariantLayout::Bits32);
  for (const VariantLayout layout : {VariantLayout::Bits32, VariantLayout::Bits64}) {
    SCOPED_TRACE(VariantSize(layout));
    test::ManualClock clock;
    // Each layout gets its own engine and session. Keeper only keeps the format and a copy of the
    // last block it was handed.
    auto engine = std::make_shared<SimEngine>(clock, ItemPolicy::AnyItem, SimBehaviour{.streamVariants = layout});
    std::shared_ptr<OpcServer> session;
    ASSERT_EQ(engine->Connect(session), S_OK);
    uint32_t serverGroup = 0, revised = 0;
    std::shared_ptr<OpcGroup> group;
    ASSERT_EQ(session->AddGroup("G", true, 0, 0, 0.0f, 0, serverGroup, revised, group), S_OK);
    std::vector<ItemResult> results;
    std::vector<HRESULT> errors;
    ASSERT_EQ(group->AddItems(std::vector<ItemDef>{{"", "Text", true, 1}, {"", "Number", true, 2}}, results, errors), S_OK);
    ASSERT_EQ(engine->Set("Text", Variant::Text(u"7.5")), S_OK);
    ASSERT_EQ(engine->Set("Number", Variant::R8(2.0)), S_OK);
    std::vector<uint8_t> block;
    uint32_t format = 0;
    struct Keeper final : AdviseSink {
      std::vector<uint8_t>& block;
      uint32_t& format;
      Keeper(std::vector<uint8_t>& b, uint32_t& f) : block(b), format(f) {}
      void OnDataChange(uint32_t f, std::span<const uint8_t> b) override {
        format = f;
        block.assign(b.begin(), b.end());
      }
    };
    uint32_t connection = 0;
    ASSERT_EQ(group->DAdvise(cfOpcStmFormatData, ADVF_PRIMEFIRST, std::make_shared<Keeper>(block, format), connection), S_OK);
    engine->Tick(clock.SteadyNow());
    const DataStreamReader reader(format, block);
    ASSERT_EQ(reader.itemCount(), 2u);
    EXPECT_EQ(reader.variantLayout(), layout);
    // For Bits64, the expected gap is 24 + 16 = 40 bytes.
    EXPECT_EQ(GetLittleEndian<uint32_t>(block.data() + 20 + 12 + 4) - GetLittleEndian<uint32_t>(block.data() + 20 + 4),
              VariantSize(layout) + 16)  // the text's VARIANT, count, "7.5", terminator, padded to 8
        << "the text is the first value";
    EXPECT_EQ(reader.Item(0).value.value.text(), u"7.5");
    EXPECT_EQ(reader.Item(1).value.value.asReal(), 2.0);
  }
}

TEST_F(SimSubscriptionTest, AdviseRefusesRepeatedAndUnknownFormats) {
  Advise(ADVF_PRIMEFIRST);
  // connection starts non-zero to check that a refused advise sets it to 0.
  uint32_t connection = 5;
  // The fixture already advised the time-stamped format, so advising it again is refused. The
  // write-complete format and a null sink are refused too, and the count stays at one.
  EXPECT_EQ(group->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, sink, connection), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(connection, 0u);
  EXPECT_EQ(group->DAdvise(cfOpcStmFormatWriteComplete, 0, sink, connection), DV_E_FORMATETC);
  EXPECT_EQ(group->DAdvise(cfOpcStmFormatData, 0, nullptr, connection), E_INVALIDARG);
  EXPECT_EQ(engine->Groups().front().subscriptionCount, 1u);
}

TEST_F(SimSubscriptionTest, UnadviseRemovalAndSessionDropEndNotifications) {
  const uint32_t connection = Advise(ADVF_PRIMEFIRST);
  EXPECT_EQ(group->DUnadvise(connection + 100), OLE_E_NOCONNECTION);
  EXPECT_EQ(group->DUnadvise(connection), S_OK);
  TickAfter(milliseconds(0));
  EXPECT_TRUE(sink->received.empty());

  uint32_t handle = 0;
  auto removed = AddGroup(*session, "ASynchronousLoaded", &handle);
  AddItems(*removed, {"A"});
  uint32_t second = 0;
  ASSERT_EQ(removed->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, sink, second), S_OK);
  // The removed group still had a live advise. After it is removed, the fixture group is advised
  // again and the session is dropped, and no notification follows.
  ASSERT_EQ(session->RemoveGroup(handle, false), S_OK);
  Advise(ADVF_PRIMEFIRST);
  session.reset();
  TickAfter(milliseconds(1000));
  EXPECT_TRUE(sink->received.empty());
  EXPECT_EQ(sink.use_count(), 1);  // the engine let go of the sink
}

TEST_F(SimSubscriptionTest, ClientGroupHandleAndRateZeroAndInactiveItems) {
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> fast;
  // 77 comes back as the header's clientGroup; rate 0 comes back unrevised.
  ASSERT_EQ(session->AddGroup("Fast", true, 0, 77, 0.0f, 0, serverGroup, revised, fast), S_OK);
  EXPECT_EQ(revised, 0u);
  // B is added inactive, so its changes never appear, even though it is set on every round.
  const std::vector<ItemDef> defs = {{"", "A", true, 1}, {"", "B", false, 2}};
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
  ASSERT_EQ(fast->AddItems(defs, results, errors), S_OK);
  uint32_t connection = 0;
  ASSERT_EQ(fast->DAdvise(cfOpcStmFormatDataTime, 0, sink, connection), S_OK);

  for (int value = 1; value <= 3; ++value) {
    ASSERT_EQ(engine->Set("A", Variant::I4(value)), S_OK);
    ASSERT_EQ(engine->Set("B", Variant::I4(value)), S_OK);
    TickAfter(milliseconds(0));  // rate 0: every Tick
  }
  ASSERT_EQ(sink->received.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sink->received[i].header.clientGroup, 77u);
    EXPECT_EQ(sink->received[i].Values(), (std::map<uint32_t, double>{{1, i + 1}}));
  }
}

// With the group inactive, neither the prime nor A's change is delivered.
TEST_F(SimSubscriptionTest, InactiveGroupIsNotNotified) {
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> idle;
  ASSERT_EQ(session->AddGroup("Idle", false, 100, 0, 0.0f, 0, serverGroup, revised, idle), S_OK);
  AddItems(*idle, {"A"});
  uint32_t connection = 0;
  ASSERT_EQ(idle->DAdvise(cfOpcStmFormatDataTime, ADVF_PRIMEFIRST, sink, connection), S_OK);
  ASSERT_EQ(engine->Set("A", Variant::I4(1)), S_OK);
  TickAfter(milliseconds(1000));
  EXPECT_TRUE(sink->received.empty());
}

TEST_F(SimSubscriptionTest, SinkMayCallTheEngineWhileBeingNotified) {
  Advise(ADVF_PRIMEFIRST);
  // The sink calls back into the engine during delivery. C=42 set there goes out at the next
  // period, not within the same Tick.
  sink->onData = [&] {
    EXPECT_EQ(engine->Set("C", Variant::I4(42)), S_OK);
    EXPECT_EQ(engine->Groups().size(), 1u);
  };
  TickAfter(milliseconds(0));
  sink->onData = nullptr;
  TickAfter(milliseconds(1000));
  ASSERT_EQ(sink->received.size(), 2u);
  EXPECT_EQ(sink->received[1].Values(), (std::map<uint32_t, double>{{3, 42}}));
}

TEST_F(SimSubscriptionTest, ChangesFromAnotherThreadDuringTicksAreAllDeliveredInTheEnd) {
  uint32_t serverGroup = 0, revised = 0;
  std::shared_ptr<OpcGroup> fast;
  ASSERT_EQ(session->AddGroup("Fast", true, 0, 0, 0.0f, 0, serverGroup, revised, fast), S_OK);
  AddItems(*fast, {"A"});
  uint32_t connection = 0;
  ASSERT_EQ(fast->DAdvise(cfOpcStmFormatDataTime, 0, sink, connection), S_OK);

  constexpr int kLast = 2000;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int value = 1; value <= kLast; ++value) engine->Set("A", Variant::I4(value));
    done = true;
  });
  while (!done) engine->Tick(clock.SteadyNow());
  writer.join();
  engine->Tick(clock.SteadyNow());

  ASSERT_FALSE(sink->received.empty());
  double previous = 0;
  for (const Notification& notification : sink->received) {
    const double value = notification.Values().at(1);
    EXPECT_GT(value, previous);  // no change is delivered twice or out of order
    previous = value;
  }
  EXPECT_EQ(previous, kLast);
}

}  // namespace
}  // namespace velkaro::opcsim
