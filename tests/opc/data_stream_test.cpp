#include "opc/data_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string_view>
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

// ---- Streams as servers of either bitness write them, byte by byte (not through the encoder) ----

// The bytes of a server's VARIANT for a kind that holds its data: vt, reserved, the data union.
// A server copies its VARIANT as it is, so the union's unused bytes may hold anything.
std::vector<uint8_t> NumberValue(VariantLayout layout, uint16_t vt, uint64_t data, uint8_t unusedFill = 0) {
  std::vector<uint8_t> bytes(VariantSize(layout), unusedFill);
  PutLittleEndian(bytes.data(), vt);
  PutLittleEndian(bytes.data() + 2, uint16_t{0});
  PutLittleEndian(bytes.data() + 4, uint32_t{0});
  PutLittleEndian(bytes.data() + 8, data);
  return bytes;
}

std::vector<uint8_t> R8Value(VariantLayout layout, double number) {
  return NumberValue(layout, VT_R8, std::bit_cast<uint64_t>(number), 0xCD);
}

// A text's VARIANT (holding the server's BSTR pointer, meaningless here), its byte count, its
// characters, then the terminator when asked and the padding asked for.
std::vector<uint8_t> TextValue(VariantLayout layout, std::u16string_view text, bool terminator = true,
                               size_t padding = 0) {
  std::vector<uint8_t> bytes = NumberValue(layout, VT_BSTR, 0x0000'01D2'3456'7890, 0xCD);
  const size_t countAt = bytes.size();
  bytes.resize(countAt + 4 + text.size() * 2 + (terminator ? 2 : 0) + padding, 0);
  PutLittleEndian(bytes.data() + countAt, static_cast<uint32_t>(text.size() * 2));
  for (size_t i = 0; i < text.size(); ++i) PutLittleEndian(bytes.data() + countAt + 4 + 2 * i, static_cast<uint16_t>(text[i]));
  return bytes;
}

struct ImageItem {
  uint32_t clientHandle;
  uint16_t quality;
  std::vector<uint8_t> value;
};

// A whole stream: group header, item headers, the values back to back in item order. dwSize is
// the stream's length unless given; extra bytes follow the stream (a larger memory block).
std::vector<uint8_t> StreamImage(StreamLayout layout, const std::vector<ImageItem>& items,
                                 std::optional<uint32_t> declaredSize = std::nullopt, size_t extra = 0) {
  const size_t headerSize = ItemHeaderSize(layout);
  std::vector<uint8_t> block(20 + items.size() * headerSize, 0);
  PutU32At(block, 4, static_cast<uint32_t>(items.size()));
  PutU32At(block, 8, 5);  // hClientGroup
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t at = 20 + i * headerSize;
    PutU32At(block, at, items[i].clientHandle);
    PutU32At(block, at + 4, static_cast<uint32_t>(block.size()));
    PutLittleEndian(block.data() + at + 8, items[i].quality);
    if (layout == StreamLayout::WithTimeStamps) PutLittleEndian(block.data() + at + 12, uint64_t{0x01DB'0000'0000'0000} + i);
    block.insert(block.end(), items[i].value.begin(), items[i].value.end());
  }
  PutU32At(block, 0, declaredSize.value_or(static_cast<uint32_t>(block.size())));
  block.resize(block.size() + extra, 0xEE);
  return block;
}

struct ImageCase {
  const char* name;
  VariantLayout written;
  std::vector<ImageItem> items;
  std::vector<Variant> expected;  // by item
  std::optional<uint32_t> declaredSize = std::nullopt;
  size_t extra = 0;
};

std::vector<ImageCase> ImageCases() {
  using enum VariantLayout;
  std::vector<ImageCase> cases;
  for (const VariantLayout layout : {Bits32, Bits64}) {
    cases.push_back({"one text", layout, {{1, 0xC0, TextValue(layout, u"7.5")}}, {Variant::Text(u"7.5")}});
    cases.push_back({"numbers", layout,
                     {{1, 0xC0, R8Value(layout, -2.5)}, {2, 0xC0, NumberValue(layout, VT_I4, 0xFFFF'FFF9)},
                      {3, 0x40, NumberValue(layout, VT_BOOL, 0xFFFF)}},
                     {Variant::R8(-2.5), Variant::I4(-7), Variant::Bool(true)}});
    cases.push_back({"a text between numbers", layout,
                     {{1, 0xC0, R8Value(layout, 1.0)}, {1000002, 0xC0, TextValue(layout, u"Насос")},
                      {3, 0xC0, NumberValue(layout, VT_I2, 12)}},
                     {Variant::R8(1.0), Variant::Text(u"Насос"), Variant::I2(12)}});
    cases.push_back({"texts without terminator, padded", layout,
                     {{1, 0xC0, TextValue(layout, u"", false, 4)}, {2, 0xC0, TextValue(layout, u"Уровень", false, 6)}},
                     {Variant::Text(u""), Variant::Text(u"Уровень")}});
    cases.push_back({"a text last in a larger block", layout,
                     {{1, 0xC0, R8Value(layout, 3.0)}, {2, 0xC0, TextValue(layout, u"12")}},
                     {Variant::R8(3.0), Variant::Text(u"12")}, std::nullopt, 13});
  }
  return cases;
}

// The issue with 64-bit servers: the text's byte count sits after 24 bytes, not 16. The reader
// tells the layout from the stream, in both formats, whatever this process's bitness.
TEST(DataStreamTest, StreamsOfBothVariantLayoutsReadAsTheServerWroteThem) {
  for (const StreamLayout format : {StreamLayout::WithTimeStamps, StreamLayout::WithoutTimeStamps}) {
    for (const ImageCase& c : ImageCases()) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << VariantSize(c.written) << "-byte VARIANTs, "
                                        << (format == StreamLayout::WithTimeStamps ? "with" : "without")
                                        << " time stamps");
      const std::vector<uint8_t> block = StreamImage(format, c.items, c.declaredSize, c.extra);
      const DataStreamReader reader(FormatOfLayout(format), block);
      ASSERT_TRUE(reader.ok());
      EXPECT_EQ(reader.variantLayout(), c.written);
      ASSERT_EQ(reader.itemCount(), c.items.size());
      for (uint32_t i = 0; i < reader.itemCount(); ++i) {
        const StreamEntry entry = reader.Item(i);
        ASSERT_TRUE(entry.value.ok()) << i;
        EXPECT_EQ(entry.clientHandle, c.items[i].clientHandle);
        EXPECT_EQ(entry.quality, c.items[i].quality);
        EXPECT_EQ(entry.timeStamp, format == StreamLayout::WithTimeStamps ? 0x01DB'0000'0000'0000u + i : 0u);
        EXPECT_EQ(entry.value.value.type(), c.expected[i].type()) << i;
        EXPECT_EQ(entry.value.value.asUnsigned(), c.expected[i].asUnsigned()) << i;
        EXPECT_EQ(entry.value.value.text(), c.expected[i].text()) << i;
      }
    }
  }
}

TEST(DataStreamTest, TheEncoderWritesEitherLayoutAndTheReaderTellsWhich) {
  for (const VariantLayout layout : {VariantLayout::Bits32, VariantLayout::Bits64}) {
    SCOPED_TRACE(VariantSize(layout));
    const auto block = EncodeDataStream(StreamLayout::WithTimeStamps, StreamHeader{}, kTwoItems, layout);
    const size_t size = VariantSize(layout);
    // 20 header + 2 × 20 item headers + the R8 + the BSTR "ok" (size + 4 + 4 + 2, padded to 8).
    ASSERT_EQ(block.size(), 60u + size + (size + 10 + 7) / 8 * 8);
    EXPECT_EQ(U32At(block, 24), 60u);
    EXPECT_EQ(U32At(block, 44), 60u + size);
    EXPECT_EQ(U32At(block, 60 + size + size), 4u);  // the text's byte count after its VARIANT
    const DataStreamReader reader(cfOpcStmFormatDataTime, block);
    EXPECT_EQ(reader.variantLayout(), layout);
    EXPECT_EQ(reader.Item(1).value.value.text(), u"ok");
  }
}

// Extents that fit both layouts, or neither, leave the 16-byte layout; a later item that fits one
// decides.
TEST(DataStreamTest, TheFirstItemThatFitsOneLayoutDecides) {
  using enum VariantLayout;
  // A short text of a 32-bit server also reads as an empty 64-bit one (its count then falls on
  // the terminator): nothing decides, and the 16-byte layout reads it right.
  const auto ambiguous = StreamImage(StreamLayout::WithoutTimeStamps, {{1, 0xC0, TextValue(Bits32, u"ok", true, 6)}});
  EXPECT_EQ(DataStreamReader(cfOpcStmFormatData, ambiguous).variantLayout(), Bits32);
  EXPECT_EQ(DataStreamReader(cfOpcStmFormatData, ambiguous).Item(0).value.value.text(), u"ok");
  // The same text before a 64-bit number: the number decides.
  const auto decided = StreamImage(StreamLayout::WithoutTimeStamps,
                                   {{1, 0xC0, TextValue(Bits64, u"7.5")}, {2, 0xC0, R8Value(Bits64, 1.0)}});
  EXPECT_EQ(DataStreamReader(cfOpcStmFormatData, decided).variantLayout(), Bits64);
  // Values out of item order have no extent to tell by; numbers read the same either way.
  auto reordered = StreamImage(StreamLayout::WithoutTimeStamps,
                               {{1, 0xC0, R8Value(Bits64, 1.0)}, {2, 0xC0, R8Value(Bits64, 2.0)}});
  const uint32_t first = U32At(reordered, 24);
  PutU32At(reordered, 24, U32At(reordered, 36));
  PutU32At(reordered, 36, first);
  const DataStreamReader swapped(cfOpcStmFormatData, reordered);
  EXPECT_EQ(swapped.variantLayout(), Bits32);
  EXPECT_EQ(swapped.Item(0).value.value.asReal(), 2.0);
  EXPECT_EQ(swapped.Item(1).value.value.asReal(), 1.0);
}

// Cut or hostile streams of either layout: no read outside the block, bad items stay bad, and
// the others readable.
TEST(DataStreamTest, TruncatedAndHostileStreamsOfBothLayoutsStayInsideTheBlock) {
  using enum VariantLayout;
  for (const VariantLayout layout : {Bits32, Bits64}) {
    SCOPED_TRACE(VariantSize(layout));
    const auto whole = StreamImage(StreamLayout::WithTimeStamps,
                                   {{1, 0xC0, R8Value(layout, 4.0)}, {2, 0xC0, TextValue(layout, u"Насос №1")}});
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
      const DataStreamReader reader(cfOpcStmFormatDataTime, cut);
      for (uint32_t i = 0; i <= reader.itemCount(); ++i) {
        const StreamEntry entry = reader.Item(i);
        if (i == 1 && entry.value.ok()) ADD_FAILURE() << "the text read whole from " << length << " bytes";
      }
    }
    // A byte count far beyond the block, a value offset past it, the largest dwSize.
    auto hostile = whole;
    const size_t textAt = U32At(hostile, 44);
    PutU32At(hostile, textAt + VariantSize(layout), 0xFFFF'FFFE);
    PutU32At(hostile, 0, 0xFFFF'FFFF);
    const DataStreamReader reader(cfOpcStmFormatDataTime, hostile);
    ASSERT_EQ(reader.itemCount(), 2u);
    EXPECT_FALSE(reader.Item(1).value.ok());
    EXPECT_EQ(reader.Item(0).value.value.asReal(), 4.0);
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
