/*
 * Tests for how OpcIo moves channel values between the gateway state and an OPC server through the
 * shared client fixture. The fixture provides the loaded lists, the connection, the recording
 * factory, the log and a manual clock. Each test fills channel tables, usually connects with
 * groups first, makes one or more OpcIo calls, then checks the recorded read and write calls, the
 * logged lines, the server's items and which channels are still marked changed. Failures are
 * injected through the engine or the server to show which errors keep values for a later call,
 * which rebuild the connection and which drop it. Tests on OpcIoOverServersTest run once for each
 * kind of test server.
 */
#include "gateway/opc_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "tests/gateway/opc_client_fixture.h"

namespace velkaro {
namespace {

// The gateway's OPC client is tested in the OPC interface's own vocabulary.
using namespace opc;

using std::chrono::milliseconds;
using test::LoadLists;
using ::testing::ElementsAreArray;

// Plain fixture with one engine; used by tests that inject failures through the engine or need no
// server variants.
class OpcIoTest : public test::OpcClientTest {};
// Parameterised by server kind through the instantiation at the end of the file, so each of its
// tests runs against every kind of test server.
class OpcIoOverServersTest : public test::OpcClientOverServersTest {};

// One packet-splitting case. changed is how many of the 30 channels, counted from the end, have a
// new value. sizes lists the expected item count of each write call, in call order.
struct PacketCase {
  size_t changed;
  uint32_t packetSize;
  std::vector<size_t> sizes;
};

class PacketTest : public OpcIoTest, public ::testing::WithParamInterface<PacketCase> {};

// With 30 asynchronous channels, only the changed tail must be written. It must go out in packets
// of at most packetSize, keep channel order and leave no channel marked changed.
TEST_P(PacketTest, WritesTheChangedValuesInPacketsInChannelOrder) {
  LoadLists(state, test::Entries("A", "X", 30), {}, {});
  ConnectWithChannels();
  state.settings.OPCPacketSize = GetParam().packetSize;
  // For changed = 25 this gives first = 5, so channels 5..29 are changed. With packetSize 10 they
  // split into 10, 10 and 5, as the first case expects.
  const size_t first = 30 - GetParam().changed;
  Receive(ChannelKind::Asynchronous, first, GetParam().changed);

  io.WriteChanged(ChannelKind::Asynchronous);

  EXPECT_THAT(factory.calls().WriteSizes("AsincWrite"), ElementsAreArray(GetParam().sizes));
  EXPECT_THAT(WrittenHandles(), ElementsAreArray(WriteHandles(ChannelKind::Asynchronous, first, GetParam().changed)));
  EXPECT_TRUE(ChangedChannels(ChannelKind::Asynchronous).empty());
  // The values written to the items are 100 plus the channel number, as Receive leaves them.
  for (size_t i = first; i < 30; ++i) EXPECT_EQ(ItemValue("X" + std::to_string(i)), 100.0 + i) << i;
}

// The cases cover a remainder packet (25 in 10s), an exact multiple (20), a single short packet,
// packets of one item, and no changed channel, which means no write call at all.
INSTANTIATE_TEST_SUITE_P(Packets, PacketTest,
                         ::testing::Values(PacketCase{25, 10, {10, 10, 5}}, PacketCase{20, 10, {10, 10}},
                                           PacketCase{3, 10, {3}}, PacketCase{3, 1, {1, 1, 1}},
                                           PacketCase{0, 10, {}}));

// All 25 channels change, and the second of the three write calls fails. That failure is local:
// only the ten channels of the failed packet stay changed. The other packets reach the server, and
// the connection is kept.
TEST_P(OpcIoOverServersTest, AFailedPacketWaitsForTheNextCallAndTheOthersGoOut) {
  LoadLists(state, test::Entries("A", "X", 25), {}, {});
  ConnectWithChannels();
  // Traces writes on asynchronous channel 12, which lies inside the failing packet.
  log.SetTraceSelection(Code(TracedKind::Asynchronous), 12, Bit(TracePoint::Write));
  Receive(ChannelKind::Asynchronous, 0, 25);
  FailWriteCall(1);

  io.WriteChanged(ChannelKind::Asynchronous);

  EXPECT_THAT(factory.calls().WriteSizes("AsincWrite"), ElementsAreArray({10u, 10u, 5u}));
  EXPECT_EQ(Lines("Невозможно записать в один из асинхр. каналов!"), 1u);
  // The trace line for X12 is still logged once, although its packet did not reach the server.
  EXPECT_EQ(Lines("Write to 0PC X12=" + TraceValueText(Variant::R8(112.0))), 1u);
  EXPECT_THAT(ChangedChannels(ChannelKind::Asynchronous),
              ElementsAreArray({10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u}));
  EXPECT_EQ(ItemValue("X9"), 109.0);
  // X10 belongs to the failed packet, so the server item still has no value.
  EXPECT_TRUE(server->Get("X10")->value.isEmpty());
  EXPECT_EQ(ItemValue("X24"), 124.0);
  EXPECT_TRUE(connection.Server());

  // A change arriving between calls replaces the value waiting in the failed packet, so the retry
  // carries -5.0 rather than the old 112.0.
  state.Asynchronous.IncomingTable[12].Value = -5.0;  // a newer value from the peer
  state.Asynchronous.IncomingTable[12].Changed = 1;
  io.WriteChanged(ChannelKind::Asynchronous);

  // The retry sends exactly one packet of the ten channels left changed, and nothing else.
  EXPECT_THAT(factory.calls().WriteSizes("AsincWrite"), ElementsAreArray({10u, 10u, 5u, 10u}));
  EXPECT_THAT(factory.calls().writes.back().handles, ElementsAreArray(WriteHandles(ChannelKind::Asynchronous, 10, 10)));
  EXPECT_TRUE(ChangedChannels(ChannelKind::Asynchronous).empty());
  EXPECT_EQ(ItemValue("X10"), 110.0);
  EXPECT_EQ(ItemValue("X12"), -5.0);
}

// The double must reach the item unchanged as VT_R8. Negative zero, a fraction, a large magnitude
// and the smallest denormal are cases a conversion could alter.
TEST_P(OpcIoOverServersTest, AReceivedValueReachesOpcAsTheSameDouble) {
  const double received[] = {-0.0, 0.1, -123456.789, 1e300, std::numeric_limits<double>::denorm_min()};
  LoadLists(state, test::Entries("A", "X", std::size(received)), {}, {});
  ConnectWithChannels();
  // Sets each incoming entry directly with a changed mark of 1, without going through Receive.
  for (size_t i = 0; i < std::size(received); ++i) state.Asynchronous.IncomingTable[i] = IncomingEntry{received[i], 1};

  io.WriteChanged(ChannelKind::Asynchronous);

  for (size_t i = 0; i < std::size(received); ++i) {
    const std::optional<opcsim::SimItem> item = server->Get("X" + std::to_string(i));
    ASSERT_TRUE(item) << i;
    EXPECT_EQ(item->value.type(), VT_R8) << i;
    // The comparison is on the bit patterns because -0.0 == 0.0 would pass even if the sign were
    // lost.
    EXPECT_EQ(std::bit_cast<uint64_t>(item->value.asReal()), std::bit_cast<uint64_t>(received[i])) << i;
  }
}

// Names the write group and the log line expected for each channel kind.
struct WriteFailureCase {
  ChannelKind kind;
  const char* group;
  const char* line;
};

class WriteFailureTest : public OpcIoTest, public ::testing::WithParamInterface<WriteFailureCase> {};

// Each channel kind writes through its own group, and on failure it logs its own line. Both
// channels of the failed single packet stay marked changed for the next call.
TEST_P(WriteFailureTest, WritesTheKindsLineAndKeepsTheValues) {
  LoadLists(state, test::Entries("A", "X", 2), test::Entries("L", "Y", 2), test::Entries("S", "Z", 2));
  ConnectWithChannels();
  Receive(GetParam().kind, 0, 2);
  // Only the next Write call fails, with E_FAIL.
  engine->FailNext("Write", 1, E_FAIL);

  io.WriteChanged(GetParam().kind);

  EXPECT_THAT(factory.calls().WriteSizes(GetParam().group), ElementsAreArray({2u}));
  EXPECT_EQ(Lines(GetParam().line), 1u);
  EXPECT_THAT(ChangedChannels(GetParam().kind), ElementsAreArray({0u, 1u}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{ChannelKind::AsynchronousLoaded, "AsincWriteLoaded",
                         "Невозможно записать в один из асинхр.загр. каналов!"},
        WriteFailureCase{ChannelKind::Asynchronous, "AsincWrite", "Невозможно записать в один из асинхр. каналов!"},
        WriteFailureCase{ChannelKind::Synchronous, "SincWrite", "Невозможно записать в один из синхр. каналов!"}));

// With the connected flag cleared, WriteChanged makes no write call and keeps all three channels
// marked changed.
TEST_F(OpcIoTest, WritesNothingWithoutTheOpcConnection) {
  LoadLists(state, test::Entries("A", "X", 3), {}, {});
  ConnectWithChannels();
  Receive(ChannelKind::Asynchronous, 0, 3);
  SetStatusFlag(state, StatusFlag::OpcConnected, false);

  io.WriteChanged(ChannelKind::Asynchronous);

  EXPECT_TRUE(factory.calls().writes.empty());
  EXPECT_EQ(ChangedChannels(ChannelKind::Asynchronous).size(), 3u);
}

// A synchronous read is one read call on the Synchronous group. Each value is stored in the local
// table, and its number for the frame builder also becomes the double of that value.
TEST_P(OpcIoOverServersTest, ReadSynchronousStoresEveryValueAndTraces) {
  LoadLists(state, {}, {}, test::Entries("S", "Z", 3));
  ConnectWithChannels();
  for (int i = 0; i < 3; ++i) server->Set("S" + std::to_string(i), Variant::I4(i * 11));
  // Traces reads on synchronous channel 2 only, so exactly one read line is expected, for S2=22.
  log.SetTraceSelection(Code(TracedKind::Synchronous), 2, Bit(TracePoint::Read));

  io.ReadSynchronous();

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(state.Synchronous.LocalTable[i].Value.asSigned(), i * 11) << i;
    EXPECT_EQ(state.Synchronous.Numbers[i].Local, i * 11.0) << "the frame builder's number follows";
  }
  EXPECT_EQ(Lines("Read 0PC S2=" + TraceValueText(Variant::I4(22))), 1u);
  ASSERT_EQ(factory.calls().reads.size(), 1u);
  EXPECT_EQ(factory.calls().reads[0].group, "Synchronous");
}

// A value whose quality is not good is not taken by either read, as the data-change sink takes
// none: the channel keeps its last good value, or stays without one (an item the server still
// waits for initial data for), and a traced channel's line says what was not taken.
TEST_P(OpcIoOverServersTest, ReadsTakeOnlyValuesOfGoodQuality) {
  LoadLists(state, {}, test::Entries("L", "Y", 4), test::Entries("S", "Z", 4));
  ConnectWithChannels();
  const struct {
    ChannelKind kind;
    std::string item;
    TracedKind traced;
    TracePoint point;
    std::string prefix;
    // A pointer to the OpcIo read method, so one loop body can drive both ReadSynchronous and
    // ReadFirstValues.
    void (OpcIo::*read)();
  } kinds[] = {
      {ChannelKind::Synchronous, "S", TracedKind::Synchronous, TracePoint::Read, "Read 0PC ", &OpcIo::ReadSynchronous},
      {ChannelKind::AsynchronousLoaded, "L", TracedKind::AsynchronousLoaded, TracePoint::ReadFirstValue,
       "Read FirstValue 0PC ", &OpcIo::ReadFirstValues},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.prefix);
    // Channel 0 stays good (0xD8 has both bits of 0xC0), 1 turns uncertain, 3 bad; 2 is never
    // written, so its server holds the placeholder of quality 0x20.
    for (int i : {0, 1, 3}) server->Set(k.item + std::to_string(i), Variant::R8(i + 0.5));
    (io.*k.read)();
    server->Set(k.item + "0", Variant::R8(10.5));
    server->SetQuality(k.item + "0", 0xD8);
    server->Set(k.item + "1", Variant::R8(11.5));
    server->SetQuality(k.item + "1", 0x40);
    server->Set(k.item + "3", Variant::R8(13.5));
    server->SetQuality(k.item + "3", 0x00);
    // The next two reads trace channel 1 and then channel 2, so each rejection line appears
    // exactly once.
    log.SetTraceSelection(Code(k.traced), 1, Bit(k.point));
    (io.*k.read)();
    log.SetTraceSelection(Code(k.traced), 2, Bit(k.point));
    (io.*k.read)();

    const ChannelSet& set = state.Channels(k.kind);
    EXPECT_EQ(set.LocalTable[0].Value.asReal(), 10.5);
    EXPECT_EQ(set.LocalTable[1].Value.asReal(), 1.5) << "uncertain: the last good value stays";
    EXPECT_TRUE(set.LocalTable[2].Value.isEmpty()) << "waiting for initial data: still no value";
    EXPECT_EQ(set.LocalTable[3].Value.asReal(), 3.5) << "bad: the last good value stays";
    // A channel that never took a value leaves the frame builder's number as NaN.
    EXPECT_TRUE(std::isnan(set.Numbers[2].Local));
    EXPECT_EQ(set.Numbers[3].Local, 3.5) << "the frame builder's number stays with it";
    EXPECT_EQ(Lines(k.prefix + k.item + "1=" + TraceValueText(Variant::R8(11.5)) + " не принято (качество 0x40)"), 1u);
    // The rejected placeholder of channel 2 is logged with the text of an empty Variant.
    EXPECT_EQ(Lines(k.prefix + k.item + "2=" + TraceValueText(Variant()) + " не принято (качество 0x20)"), 1u);
  }
}

// ReadFirstValues stores the asynchronous-loaded item's value in its local table and traces
// channel 0.
TEST_F(OpcIoTest, ReadFirstValuesFillsTheLoadedTable) {
  LoadLists(state, {}, test::Entries("L", "Y", 2), {});
  ConnectWithChannels();
  engine->Set("L0", Variant::R8(3.25));
  log.SetTraceSelection(Code(TracedKind::AsynchronousLoaded), 0, Bit(TracePoint::ReadFirstValue));

  io.ReadFirstValues();

  EXPECT_EQ(state.AsynchronousLoaded.LocalTable[0].Value.asReal(), 3.25);
  EXPECT_EQ(Lines("Read FirstValue 0PC L0=" + TraceValueText(Variant::R8(3.25))), 1u);
}

// With no channels loaded, neither read issues a read call.
TEST_F(OpcIoTest, AnEmptyListReadsNothing) {
  ConnectWithChannels();

  io.ReadSynchronous();
  io.ReadFirstValues();

  EXPECT_TRUE(factory.calls().reads.empty());
}

struct ReadFailureCase {
  ChannelKind kind;
  const char* line;
};

class ReadFailureTest : public OpcIoTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// A read whose first item has an unknown handle fails as a whole. The kind's line is logged, and
// even channel 1, which has a value on the engine, stays empty. The connection is then rebuilt in
// place: a second create, at least 1000 ms on the manual clock, the flag and groups restored, a
// new handle, and one engine session.
TEST_P(ReadFailureTest, AFailedFirstItemRebuildsTheConnection) {
  LoadLists(state, {}, test::Entries("L", "Y", 3), test::Entries("S", "Z", 3));
  ConnectWithChannels();
  engine->Set("L1", Variant::R8(1.0));
  engine->Set("S1", Variant::R8(1.0));
  ChannelSet& set = state.Channels(GetParam().kind);
  set.LocalTable[0].ReadHandle = 0xDEAD;  // a handle the server does not know
  const SteadyTime before = clock.SteadyNow();

  // Picks the read that matches the parameter's kind.
  GetParam().kind == ChannelKind::Synchronous ? io.ReadSynchronous() : io.ReadFirstValues();

  EXPECT_EQ(Lines(GetParam().line), 1u);
  EXPECT_TRUE(set.LocalTable[1].Value.isEmpty());
  EXPECT_EQ(factory.calls().creates.size(), 2u);
  EXPECT_GE(clock.SteadyNow() - before, milliseconds(1000));
  EXPECT_TRUE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_TRUE(state.GroupsCreated);
  EXPECT_NE(set.LocalTable[0].ReadHandle, 0xDEADu);
  EXPECT_EQ(engine->SessionCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadFailureTest,
    ::testing::Values(ReadFailureCase{ChannelKind::Synchronous, "Невозможно прочитать один из синхр. каналов!"},
                      ReadFailureCase{ChannelKind::AsynchronousLoaded,
                                      "Невозможно прочитать один из aсинхр.загр.каналов!"}));

// An item the server refused is in no group: the read leaves it out and does not fail over it,
// whatever its place; the channel keeps having no value.
struct RefusedReadCase {
  // The channel kind being read and the item name the strict engine does not know.
  ChannelKind kind;
  const char* refused;
};

class RefusedReadTest : public OpcIoTest, public ::testing::WithParamInterface<RefusedReadCase> {};

// The strict engine knows all Y and Z items and every S or L item except the refused one. The
// single read therefore carries two handles, logs no failure and makes no second create.
TEST_P(RefusedReadTest, ReadsEveryOtherChannelAndFailsOverNone) {
  const bool synchronous = GetParam().kind == ChannelKind::Synchronous;
  const std::string prefix = synchronous ? "S" : "L";
  std::vector<std::string> known = {"Y0", "Y1", "Y2", "Z0", "Z1", "Z2"};
  for (int i = 0; i < 3; ++i)
    if (prefix + std::to_string(i) != GetParam().refused) known.push_back(prefix + std::to_string(i));
  UseStrictEngine(known);
  LoadLists(state, {}, test::Entries("L", "Y", 3), test::Entries("S", "Z", 3));
  ConnectWithChannels();
  for (int i = 0; i < 3; ++i)
    if (prefix + std::to_string(i) != GetParam().refused) engine->Set(prefix + std::to_string(i), Variant::R8(10.0 + i));

  synchronous ? io.ReadSynchronous() : io.ReadFirstValues();

  EXPECT_FALSE(Logged("Невозможно прочитать"));
  EXPECT_EQ(factory.calls().creates.size(), 1u) << "no reconnection";
  ASSERT_EQ(factory.calls().reads.size(), 1u);
  EXPECT_EQ(factory.calls().reads[0].handles.size(), 2u);
  const ChannelSet& set = state.Channels(GetParam().kind);
  for (uint32_t i = 0; i < 3; ++i) {
    if (prefix + std::to_string(i) == GetParam().refused) {
      EXPECT_TRUE(set.LocalTable[i].Value.isEmpty());
    } else {
      EXPECT_EQ(set.LocalTable[i].Value.asReal(), 10.0 + i) << i;
      EXPECT_FALSE(set.LocalTable[i].Value.isEmpty());
    }
  }
}

// The cases place the refused item first, in the middle or last. The refused item's name becomes
// the test name suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedReadTest,
                         ::testing::Values(RefusedReadCase{ChannelKind::Synchronous, "S0"},
                                           RefusedReadCase{ChannelKind::Synchronous, "S1"},
                                           RefusedReadCase{ChannelKind::AsynchronousLoaded, "L0"},
                                           RefusedReadCase{ChannelKind::AsynchronousLoaded, "L2"}),
                         [](const auto& info) { return std::string(info.param.refused); });

// When every synchronous item is refused, no read call is made and no failure is logged.
TEST_F(OpcIoTest, EveryReadItemRefusedReadsNothing) {
  UseStrictEngine({"Z0", "Z1"});
  LoadLists(state, {}, {}, test::Entries("S", "Z", 2));
  ConnectWithChannels();

  io.ReadSynchronous();

  EXPECT_TRUE(factory.calls().reads.empty());
  EXPECT_FALSE(Logged("Невозможно прочитать"));
}

// X1 is unknown to the strict engine. The single write carries only the handles of channels 0 and
// 2. All three channels, including channel 1, end up no longer marked changed, and no failure is
// logged.
TEST_F(OpcIoTest, AValueForARefusedDestinationIsWrittenNowhereAndTheOthersAre) {
  UseStrictEngine({"A0", "A1", "A2", "X0", "X2"});
  LoadLists(state, test::Entries("A", "X", 3), {}, {});
  ConnectWithChannels();
  Receive(ChannelKind::Asynchronous, 0, 3);

  io.WriteChanged(ChannelKind::Asynchronous);

  ASSERT_EQ(factory.calls().writes.size(), 1u);
  EXPECT_THAT(factory.calls().writes[0].handles,
              ElementsAreArray({state.Asynchronous.LocalTable[0].WriteHandle, state.Asynchronous.LocalTable[2].WriteHandle}));
  EXPECT_EQ(ItemValue("X0"), 100.0);
  EXPECT_EQ(ItemValue("X2"), 102.0);
  EXPECT_TRUE(ChangedChannels(ChannelKind::Asynchronous).empty());
  EXPECT_FALSE(Logged("Невозможно записать"));
}

// 70000 synchronous channels go in one read call that carries every handle. The last channel
// receives its value, which shows no truncation occurred.
TEST_F(OpcIoTest, ReadsListsBeyondTheOldBufferInFull) {
  constexpr size_t kChannels = 70000;
  LoadLists(state, {}, {}, test::Entries("S", "Z", kChannels));
  ConnectWithChannels();
  engine->Set("S69999", Variant::R8(6.5));

  io.ReadSynchronous();

  ASSERT_EQ(factory.calls().reads.size(), 1u);
  EXPECT_EQ(factory.calls().reads[0].handles.size(), kChannels);
  EXPECT_EQ(state.Synchronous.LocalTable[kChannels - 1].Value.asReal(), 6.5);
}

// A diagnostic set of one item produces no write call.
TEST_F(OpcIoTest, ASingleDiagnosticItemWritesNothing) {
  SizeDiagnosticSet(state, {"D0="});
  ASSERT_TRUE(connection.ConnectOpc());

  io.WriteDiagnostics();

  EXPECT_TRUE(factory.calls().writes.empty());
}

// With two diagnostic items, D0 gets the status flags as VT_UI1, here only the connected bit. D1
// gets VT_UI2 37, the seconds field of the clock set above, without its 500 ms.
TEST_P(OpcIoOverServersTest, TwoDiagnosticItemsGetTheFlagsAndTheSecond) {
  SizeDiagnosticSet(state, {"D0=", "D1="});
  ASSERT_TRUE(connection.ConnectOpc());
  clock.Set(test::ManualClock::At(2026, 6, 15, 12, 0, 37, 500));
  log.SetTraceSelection(Code(TracedKind::Diagnostic), 1, Bit(TracePoint::Write));

  io.WriteDiagnostics();

  const std::optional<opcsim::SimItem> flags = server->Get("D0");
  const std::optional<opcsim::SimItem> second = server->Get("D1");
  ASSERT_TRUE(flags && second);
  EXPECT_EQ(flags->value.type(), VT_UI1);
  EXPECT_EQ(flags->value.asUnsigned(), Bit(StatusFlag::OpcConnected));
  EXPECT_EQ(second->value.type(), VT_UI2);
  EXPECT_EQ(second->value.asUnsigned(), 37u);
  EXPECT_EQ(Lines("Write to 0PC D1=37"), 1u);
}

// Three diagnostic items with a packet size of 2 are written as calls of 2 and 1.
TEST_F(OpcIoTest, DiagnosticEntriesGoOutInPackets) {
  SizeDiagnosticSet(state, {"D0=", "D1=", "D2="});
  state.settings.OPCPacketSize = 2;
  ASSERT_TRUE(connection.ConnectOpc());

  io.WriteDiagnostics();

  EXPECT_THAT(factory.calls().WriteSizes("Diagnostic"), ElementsAreArray({2u, 1u}));
}

// Unlike a channel write failure, a failed diagnostic write drops the server, clears the connected
// flag, and reports one peer disconnect. It also waits at least 1000 ms on the manual clock.
TEST_P(OpcIoOverServersTest, AFailedDiagnosticWriteDropsTheServerAndThePeer) {
  SizeDiagnosticSet(state, {"D0=", "D1="});
  ASSERT_TRUE(connection.ConnectOpc());
  server->FailNext("Write", 1, E_FAIL);
  const SteadyTime before = clock.SteadyNow();

  io.WriteDiagnostics();

  EXPECT_EQ(Lines("Невозможно записать в один из диагностических каналов!"), 1u);
  EXPECT_FALSE(connection.Server());
  EXPECT_FALSE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_EQ(peerDisconnects, 1);
  EXPECT_GE(clock.SteadyNow() - before, milliseconds(1000));
}

// The synchronous channel writes the item the asynchronous channel reads, so that a write comes
// back as a data change through the rebuilt subscription.
TEST_P(OpcIoOverServersTest, AKilledServerIsDetectedByTheNextReadAndTheConnectionRebuilt) {
  // Asynchronous channel Z0=W0 and synchronous channel S0=Z0 are loaded.
  LoadLists(state, {"Z0=W0"}, {}, {"S0=Z0"});
  ConnectWithChannels();
  ASSERT_TRUE(state.GroupsCreated);

  server->Kill();
  io.ReadSynchronous();

  EXPECT_EQ(Lines("Невозможно прочитать один из синхр. каналов!"), 1u);
  // Two connection lines are expected: the one from the setup and the one from the rebuild after
  // the failed read.
  EXPECT_EQ(Lines("Установлено соединение с OPC"), 2u);
  EXPECT_TRUE(Has(state.StatusFlags, StatusFlag::OpcConnected));
  EXPECT_TRUE(state.GroupsCreated);
  Receive(ChannelKind::Synchronous, 0, 1);
  io.WriteChanged(ChannelKind::Synchronous);
  EXPECT_EQ(Lines("Невозможно записать в один из синхр. каналов!"), 0u);
  // Waits for the subscription to deliver 100.0, the value Receive gave synchronous channel 0,
  // into the asynchronous local table.
  EXPECT_TRUE(server->Deliver([&] { return state.Asynchronous.LocalTable[0].Value.toDouble() == 100.0; }));
}

// The test servers are named through ServerKindName so each run shows which server kind it used.
INSTANTIATE_TEST_SUITE_P(Servers, OpcIoOverServersTest, ::testing::ValuesIn(test::TestServerKinds()),
                         test::ServerKindName);

}  // namespace
}  // namespace velkaro
