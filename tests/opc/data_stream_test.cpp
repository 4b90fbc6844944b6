#include "opc/data_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/little_endian.h"
#include "opc/opc_server.h"

namespace velkaro::opc {
namespace {

uint32_t U32At(const std::vector<uint8_t>& block, size_t offset) {
  return GetLittleEndian<uint32_t>(block.data() + offset);
}

void PutU32At(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  PutLittleEndian(block.data() + offset, value);
}

const std::vector<StreamItem> kTwoItems = {
    StreamItem{7, 0xC0, 0x01D2'0000'1234'5678, Variant::R8(21.5)},
    StreamItem{1000003, 0x40, 0x01D2'0000'9999'0000, Variant::Text(u"ok")},
};

TEST(DataStreamTest, TimeStampedStreamHasTheDocumentedLayout) {
  const auto block = EncodeDataStream(StreamLayout::WithTimeStamps, StreamHeader{0x11, 0x22, S_OK}, kTwoItems);
  // 20 header + 2 × 20 item headers + 16 (R8) + 32 (BSTR "ok" padded).
  ASSERT_EQ(block.size(), 20u + 40u + 16u + 32u);
  EXPECT_EQ(U32At(block, 0), block.size());
  EXPECT_EQ(U32At(block, 4), 2u);
  EXPECT_EQ(U32At(block, 8), 0x11u);
  EXPECT_EQ(U32At(block, 12), 0x22u);
  EXPECT_EQ(U32At(block, 16), 0u);
  // First item header at 20, its value right after the item headers.
  EXPECT_EQ(U32At(block, 20), 7u);
  EXPECT_EQ(U32At(block, 24), 60u);
  EXPECT_EQ(GetLittleEndian<uint16_t>(block.data() + 28), 0xC0u);
  EXPECT_EQ(GetLittleEndian<uint16_t>(block.data() + 30), 0u);
  EXPECT_EQ(GetLittleEndian<uint64_t>(block.data() + 32), 0x01D2'0000'1234'5678u);
  EXPECT_EQ(GetLittleEndian<uint16_t>(block.data() + 60), VT_R8);
  // Second item header at 40, its value after the first value.
  EXPECT_EQ(U32At(block, 40), 1000003u);
  EXPECT_EQ(U32At(block, 44), 76u);
  EXPECT_EQ(GetLittleEndian<uint16_t>(block.data() + 76), VT_BSTR);
  EXPECT_EQ(U32At(block, 76 + 16), 4u);
}

TEST(DataStreamTest, StreamWithoutTimeStampsHasTwelveByteItemHeaders) {
  const auto block = EncodeDataStream(StreamLayout::WithoutTimeStamps, StreamHeader{}, kTwoItems);
  ASSERT_EQ(block.size(), 20u + 24u + 16u + 32u);
  EXPECT_EQ(U32At(block, 20), 7u);
  EXPECT_EQ(U32At(block, 24), 44u);
  EXPECT_EQ(U32At(block, 32), 1000003u);
  EXPECT_EQ(U32At(block, 36), 60u);
  EXPECT_EQ(GetLittleEndian<uint16_t>(block.data() + 40), 0x40u);
}

TEST(DataStreamTest, BothFormatsReadBackWhatWasWritten) {
  for (StreamLayout layout : {StreamLayout::WithTimeStamps, StreamLayout::WithoutTimeStamps}) {
    const bool stamped = layout == StreamLayout::WithTimeStamps;
    SCOPED_TRACE(stamped);
    const auto block = EncodeDataStream(layout, StreamHeader{3, 0, S_FALSE}, kTwoItems);
    const DataStreamReader reader(FormatOfLayout(layout), block);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.header().clientGroup, 3u);
    EXPECT_EQ(reader.header().status, S_FALSE);
    ASSERT_EQ(reader.itemCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      const StreamEntry entry = reader.Item(i);
      ASSERT_TRUE(entry.value.ok());
      EXPECT_EQ(entry.clientHandle, kTwoItems[i].clientHandle);
      EXPECT_EQ(entry.quality, kTwoItems[i].quality);
      EXPECT_EQ(entry.timeStamp, stamped ? kTwoItems[i].timeStamp : 0u);
      EXPECT_EQ(entry.value.value.type(), kTwoItems[i].value.type());
    }
    EXPECT_EQ(reader.Item(0).value.value.asReal(), 21.5);
    EXPECT_EQ(reader.Item(1).value.value.text(), u"ok");
  }
}

TEST(DataStreamTest, FailedStatusAndEmptyStreamAreReadable) {
  const auto block = EncodeDataStream(StreamLayout::WithTimeStamps, StreamHeader{0, 0, E_FAIL}, {});
  EXPECT_EQ(block.size(), 20u);
  const DataStreamReader reader(cfOpcStmFormatDataTime, block);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.header().status, E_FAIL);
  EXPECT_EQ(reader.itemCount(), 0u);
}

struct BadStream {
  const char* name;
  uint32_t format;
  size_t length;                 // bytes of the valid stream kept
  std::optional<uint32_t> count;  // dwItemCount written over the encoded one
  StreamError error;
};

TEST(DataStreamTest, BadStreamsHaveNoItems) {
  const auto valid = EncodeDataStream(StreamLayout::WithTimeStamps, StreamHeader{}, kTwoItems);
  const BadStream cases[] = {
      {"write-complete format", cfOpcStmFormatWriteComplete, valid.size(), std::nullopt, StreamError::UnknownFormat},
      {"unregistered format", 0, valid.size(), std::nullopt, StreamError::UnknownFormat},
      {"empty block", cfOpcStmFormatDataTime, 0, std::nullopt, StreamError::TruncatedHeader},
      {"19 bytes", cfOpcStmFormatDataTime, 19, std::nullopt, StreamError::TruncatedHeader},
      {"count one too big", cfOpcStmFormatDataTime, valid.size(), 5, StreamError::ItemCountOutOfBounds},
      {"count with bit 31", cfOpcStmFormatDataTime, valid.size(), 0x80000002u, StreamError::ItemCountOutOfBounds},
      {"largest count", cfOpcStmFormatData, valid.size(), 0xFFFFFFFFu, StreamError::ItemCountOutOfBounds},
      {"headers cut", cfOpcStmFormatDataTime, 20 + 39, std::nullopt, StreamError::ItemCountOutOfBounds},
  };
  for (const BadStream& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(c.length));
    if (c.count) PutU32At(block, 4, *c.count);
    const DataStreamReader reader(c.format, block);
    EXPECT_EQ(reader.error(), c.error);
    EXPECT_EQ(reader.itemCount(), 0u);
    EXPECT_FALSE(reader.Item(0).value.ok());
  }
}

TEST(DataStreamTest, NullBlockIsABadStream) {
  const DataStreamReader reader(cfOpcStmFormatData, std::span<const uint8_t>());
  EXPECT_EQ(reader.error(), StreamError::TruncatedHeader);
}

struct BadItem {
  const char* name;
  size_t field;  // offset in the block of the field written over
  uint32_t value;
  VariantDecodeError error;
};

TEST(DataStreamTest, AnItemPointingOutsideIsBadAndTheOthersStayReadable) {
  const auto valid = EncodeDataStream(StreamLayout::WithTimeStamps, StreamHeader{}, kTwoItems);
  const size_t stringValue = U32At(valid, 44);
  const BadItem cases[] = {
      {"offset past the end", 44, static_cast<uint32_t>(valid.size()), VariantDecodeError::OutOfBounds},
      {"VARIANT across the end", 44, static_cast<uint32_t>(valid.size() - 8), VariantDecodeError::OutOfBounds},
      {"largest offset", 44, 0xFFFFFFFFu, VariantDecodeError::OutOfBounds},
      {"string longer than the block", stringValue + 16, 0x1000, VariantDecodeError::OutOfBounds},
      {"largest string length", stringValue + 16, 0xFFFFFFFEu, VariantDecodeError::OutOfBounds},
  };
  for (const BadItem& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = valid;
    PutU32At(block, c.field, c.value);
    const DataStreamReader reader(cfOpcStmFormatDataTime, block);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ(reader.itemCount(), 2u);
    EXPECT_EQ(reader.Item(1).value.error, c.error);
    EXPECT_EQ(reader.Item(1).clientHandle, 1000003u);
    ASSERT_TRUE(reader.Item(0).value.ok());
    EXPECT_EQ(reader.Item(0).value.value.asReal(), 21.5);
  }
}

TEST(DataStreamTest, FileTimeCountsHundredNanosecondsFrom1601) {
  using namespace std::chrono;
  const LocalTime unixEpoch{};
  EXPECT_EQ(FileTimeFromLocal(unixEpoch), 116444736000000000u);
  EXPECT_EQ(FileTimeFromLocal(unixEpoch + milliseconds(1)), 116444736000010000u);
  const LocalTime before1601{local_days{year{1600} / 12 / 31}};
  EXPECT_EQ(FileTimeFromLocal(before1601), 0u);
}

}  // namespace
}  // namespace velkaro::opc
