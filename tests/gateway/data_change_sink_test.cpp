/*
 * Tests DataChangeSink::OnDataChange, which decodes an OPC data stream block and stores each
 * item's value in the gateway's tables. Client handles below 1000000 index the Asynchronous list;
 * handles from 1000000 up index AsynchronousLoaded after 1000000 is subtracted. Blocks are built
 * with EncodeDataStream in both layouts and, for the malformed cases, patched with raw 32-bit
 * writes to show which faults drop the whole notification and which skip a single item. Quality
 * filtering, retirement and Advise tracing are checked on the same two-plus-two channel setup.
 */
#include "gateway/data_change_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "opc/data_stream.h"
#include "tests/gateway/opc_client_fixture.h"

namespace velkaro {
namespace {

// The gateway's OPC client is tested in the OPC interface's own vocabulary.
using namespace opc;

using test::CountLines;

// Overwrites four bytes at a byte offset to corrupt an encoded block.
void PutU32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  std::memcpy(block.data() + offset, &value, sizeof value);  // the test hosts are little-endian
}

uint32_t GetU32(const std::vector<uint8_t>& block, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

// The default quality 0xC0 passes the sink's quality filter; the time stamp is zero.
StreamItem Item(uint32_t clientHandle, Variant value, uint16_t quality = 0xC0) {
  return {.clientHandle = clientHandle, .quality = quality, .timeStamp = 0, .value = std::move(value)};
}

class AdviseSinkTest : public ::testing::Test {
 protected:
  AdviseSinkTest() {
    EXPECT_TRUE(log.Open());
    // Two asynchronous channels (A0, A1) and two loaded ones (L0, L1), so the valid handles are 0,
    // 1, 1000000 and 1000001.
    test::LoadLists(state, {"A0=X0", "A1=X1"}, {"L0=Y0", "L1=Y1"}, {});
  }

  void Deliver(StreamLayout layout, const std::vector<StreamItem>& items, HRESULT status = S_OK) {
    sink.OnDataChange(FormatOfLayout(layout), EncodeDataStream(layout, {.status = status}, items));
  }
  const Variant& Async(size_t i) const { return state.Asynchronous.LocalTable[i].Value; }
  const Variant& Loaded(size_t i) const { return state.AsynchronousLoaded.LocalTable[i].Value; }

  // Order matters: the log is built from the directory and the clock, and the sink from the state
  // and the log, so each member comes after what it uses.
  test::TempDir dir;
  test::ManualClock clock;
  EventLog log{dir.File("VELKARO.LOG"), clock};
  GatewayState state;
  DataChangeSink sink{state, log};
};

class BothLayouts : public AdviseSinkTest, public ::testing::WithParamInterface<StreamLayout> {};

TEST_P(BothLayouts, StoresEveryGoodItemOfTheStream) {
  // Handle 1000001 lands in the second loaded channel, so the first loaded channel stays empty.
  Deliver(GetParam(), {Item(0, Variant::R8(1.5)), Item(1, Variant::I4(7)), Item(1000001, Variant::R4(2.5f))});

  EXPECT_EQ(Async(0).type(), VT_R8);
  EXPECT_EQ(Async(0).asReal(), 1.5);
  EXPECT_EQ(Async(1).type(), VT_I4);
  EXPECT_EQ(Async(1).asSigned(), 7);
  EXPECT_EQ(Loaded(1).type(), VT_R4);
  EXPECT_TRUE(Loaded(0).isEmpty());
}

TEST_P(BothLayouts, StoresTextValuesWithTheirCharacters) {
  Deliver(GetParam(), {Item(0, Variant::Text(u"Привет")), Item(1, Variant::R8(3.0))});

  EXPECT_EQ(Async(0).text(), u"Привет");
  EXPECT_EQ(Async(1).asReal(), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, BothLayouts,
                         ::testing::Values(StreamLayout::WithTimeStamps, StreamLayout::WithoutTimeStamps));

struct QualityCase {
  uint16_t quality;
  bool stored;
};

class QualityFilter : public AdviseSinkTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualityFilter, OnlyBothBitsOfTheMaskCount) {
  // The preset -1.0 shows whether the value was replaced. A value is stored only when both 0x80
  // and 0x40 are set: 0xD8 & 0xC0 is 0xC0 and is stored, but 0x80 or 0x40 alone is not.
  state.Asynchronous.SetLocalValue(0, Variant::R8(-1.0));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(42.0), GetParam().quality)});

  EXPECT_EQ(Async(0).asReal(), GetParam().stored ? 42.0 : -1.0) << "quality " << GetParam().quality;
}

INSTANTIATE_TEST_SUITE_P(Qualities, QualityFilter,
                         ::testing::Values(QualityCase{0xC0, true}, QualityCase{0xD8, true}, QualityCase{0xFF, true},
                                           QualityCase{0x40, false}, QualityCase{0x00, false},
                                           QualityCase{0x80, false}, QualityCase{0x1C, false}));

TEST_F(AdviseSinkTest, RoutesClientHandlesByTheLoadedBase) {
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(10.0)), Item(1000000, Variant::R8(20.0))});

  EXPECT_EQ(Async(0).asReal(), 10.0);
  EXPECT_EQ(Loaded(0).asReal(), 20.0);
  EXPECT_EQ(state.Asynchronous.Numbers[0].Local, 10.0) << "the frame builder's number follows";
  EXPECT_EQ(state.AsynchronousLoaded.Numbers[0].Local, 20.0);
  EXPECT_TRUE(Async(1).isEmpty());
  EXPECT_TRUE(Loaded(1).isEmpty());
}

// The groups were removed and created anew for other lists: a notification of the old
// subscription still on its way names positions that hold other items now.
TEST_F(AdviseSinkTest, ARetiredSinkStoresNothing) {
  sink.Retire();

  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(1.5)), Item(1000001, Variant::R8(2.5))});

  EXPECT_TRUE(Async(0).isEmpty());
  EXPECT_TRUE(Loaded(1).isEmpty());
}

TEST_F(AdviseSinkTest, StoresAnUnchangedValueAgain) {
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(5.0))});
  // The local value changes between the two deliveries, and the second still replaces it, so the
  // sink does not skip a value equal to the last one it stored.
  state.Asynchronous.SetLocalValue(0, Variant::I2(5));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(5.0))});

  EXPECT_EQ(Async(0).type(), VT_R8);
}

TEST_F(AdviseSinkTest, IgnoresFailedStatusEmptyStreamsAndOtherFormats) {
  // In turn: a failed group status, a block with no items, a valid block under the write-complete
  // format, and an empty block under the data-with-time format. None of them stores anything.
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(1.0))}, E_FAIL);
  Deliver(StreamLayout::WithTimeStamps, {});
  const std::vector<uint8_t> block = EncodeDataStream(StreamLayout::WithTimeStamps, {}, std::vector{Item(0, Variant::R8(2.0))});
  sink.OnDataChange(cfOpcStmFormatWriteComplete, block);
  sink.OnDataChange(cfOpcStmFormatDataTime, {});

  EXPECT_TRUE(Async(0).isEmpty());
}

TEST_F(AdviseSinkTest, IgnoresHandlesBeyondTheTables) {
  // Handles 2, 999999, 1000002 and 0xFFFFFFFF lie outside both two-entry tables. They are skipped
  // without growing the tables and without stopping the valid item after them.
  Deliver(StreamLayout::WithTimeStamps,
          {Item(2, Variant::R8(1.0)), Item(999999, Variant::R8(2.0)), Item(1000002, Variant::R8(3.0)),
           Item(0xFFFFFFFF, Variant::R8(4.0)), Item(1, Variant::R8(5.0))});

  EXPECT_EQ(state.Asynchronous.LocalTable.size(), 2u);
  EXPECT_EQ(state.AsynchronousLoaded.LocalTable.size(), 2u);
  EXPECT_TRUE(Async(0).isEmpty());
  EXPECT_EQ(Async(1).asReal(), 5.0);
  EXPECT_TRUE(Loaded(0).isEmpty());
  EXPECT_TRUE(Loaded(1).isEmpty());
}

TEST_F(AdviseSinkTest, AnItemCountBeyondTheBlockDropsTheNotification) {
  std::vector<uint8_t> block =
      EncodeDataStream(StreamLayout::WithTimeStamps, {}, std::vector{Item(0, Variant::R8(1.0))});
  // Offset 4 gets the item count 1000, far more than the block holds, so the whole notification is
  // dropped, its valid first item included.
  PutU32(block, 4, 1000);

  sink.OnDataChange(cfOpcStmFormatDataTime, block);

  EXPECT_TRUE(Async(0).isEmpty());
}

TEST_F(AdviseSinkTest, AValueOutsideTheBlockSkipsOnlyThatItem) {
  std::vector<uint8_t> block = EncodeDataStream(
      StreamLayout::WithoutTimeStamps, {}, std::vector{Item(0, Variant::R8(1.0)), Item(1, Variant::R8(2.0))});
  const size_t firstValueOffset = kGroupHeaderSize + 4;
  // The first item's value offset now points 8 bytes before the end of the block, so its value
  // runs past the end; the second item is still stored.
  PutU32(block, firstValueOffset, static_cast<uint32_t>(block.size() - 8));

  sink.OnDataChange(cfOpcStmFormatData, block);

  EXPECT_TRUE(Async(0).isEmpty());
  EXPECT_EQ(Async(1).asReal(), 2.0);
}

TEST_F(AdviseSinkTest, AStringLengthOutsideTheBlockSkipsOnlyThatItem) {
  std::vector<uint8_t> block = EncodeDataStream(
      StreamLayout::WithTimeStamps, {}, std::vector{Item(0, Variant::Text(u"abc")), Item(1, Variant::R8(2.0))});
  const uint32_t textOffset = GetU32(block, kGroupHeaderSize + 4);
  // The string length that follows the first item's variant is set far beyond the block's size.
  PutU32(block, textOffset + kVariantSize, 0x7FFFFFF0);

  sink.OnDataChange(cfOpcStmFormatDataTime, block);

  EXPECT_TRUE(Async(0).isEmpty());
  EXPECT_EQ(Async(1).asReal(), 2.0);
}

TEST_F(AdviseSinkTest, TracesTheSelectedChannelOnly) {
  // Only the Advise point of asynchronous channel 1 is selected, so of three stored items only
  // A1's is logged, and once.
  log.SetTraceSelection(Code(TracedKind::Asynchronous), 1, Bit(TracePoint::Advise));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(1.0)), Item(1, Variant::R8(2.0)),
                                         Item(1000001, Variant::R8(3.0))});

  EXPECT_EQ(CountLines(log, "Advise 0PC A1=" + TraceValueText(Variant::R8(2.0))), 1u);
  EXPECT_EQ(test::LogLines(log).size(), 1u);
}

TEST_F(AdviseSinkTest, TracesLoadedChannelsUnderTheirOwnKind) {
  // Loaded channel 0 is handle 1000000, traced under the L0 name.
  log.SetTraceSelection(Code(TracedKind::AsynchronousLoaded), 0, Bit(TracePoint::Advise));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(1.0)), Item(1000000, Variant::R8(4.0))});

  EXPECT_EQ(CountLines(log, "Advise 0PC L0=" + TraceValueText(Variant::R8(4.0))), 1u);
  EXPECT_EQ(test::LogLines(log).size(), 1u);
}

TEST_F(AdviseSinkTest, NoTraceWithoutTheAdviseBitOrForSkippedItems) {
  // First every trace bit except Advise is selected; then Advise alone, with a 0x40 item that the
  // quality filter skips. Neither delivery logs a line.
  log.SetTraceSelection(Code(TracedKind::Asynchronous), 0, 63 & ~Bit(TracePoint::Advise));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(1.0))});
  log.SetTraceSelection(Code(TracedKind::Asynchronous), 0, Bit(TracePoint::Advise));
  Deliver(StreamLayout::WithTimeStamps, {Item(0, Variant::R8(2.0), 0x40)});

  EXPECT_TRUE(test::LogLines(log).empty());
}

}  // namespace
}  // namespace velkaro
