/*
 * Tests the codec that writes and reads VARIANT values as raw bytes. The 32-bit layout is 16
 * bytes: a 2-byte type, 6 reserved bytes and 8 bytes of data. The 64-bit layout adds 8 more
 * data-union bytes for 24 in all. A BSTR is followed by its 4-byte byte count, its UTF-16LE
 * characters and a 2-byte terminator, padded to a multiple of 8. DecodeVariant reads at an offset
 * inside a larger block and reports OutOfBounds, OddStringLength or UnsupportedType instead of
 * reading past the end.
 */
#include "opc/variant_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velkaro::opc {
namespace {

using ::testing::ElementsAreArray;

// Wraps AppendVariant in the default layout, which the 16-byte expectations below show to be the
// 32-bit one.
std::vector<uint8_t> Encode(const Variant& value) {
  std::vector<uint8_t> bytes;
  AppendVariant(value, bytes);
  return bytes;
}

TEST(VariantCodecTest, R8IsVtThenZeroReservedThenLittleEndianDouble) {
  // 1.5 is 0x3FF8000000000000.
  const std::vector<uint8_t> expected = {0x05, 0x00, 0, 0, 0, 0, 0, 0,  //
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
  // Type 5 (R8) is two bytes, then six zero reserved bytes, then the double's eight bytes with the
  // lowest first.
  EXPECT_THAT(Encode(Variant::R8(1.5)), ElementsAreArray(expected));
  EXPECT_EQ(EncodedVariantSize(Variant::R8(1.5)), 16u);
}

TEST(VariantCodecTest, R8FromANumberIsTheR8Variant) {
  for (const double number : {1.5, -0.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()}) {
    std::vector<uint8_t> bytes(kVariantSize, 0);
    // PutR8Variant writes straight into a VARIANT-sized buffer. For each special number, including
    // NaN and negative zero, it must produce the very bytes of an encoded R8 variant.
    PutR8Variant(number, bytes.data());
    EXPECT_EQ(bytes, Encode(Variant::R8(number))) << number;
  }
}

TEST(VariantCodecTest, BoolIsSixteenBitMinusOneOrZero) {
  // True is the 16-bit all-ones value, so FF FF at data offset 8, and false is zero.
  EXPECT_THAT(Encode(Variant::Bool(true)),
              ElementsAreArray(std::vector<uint8_t>{0x0B, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  EXPECT_THAT(Encode(Variant::Bool(false)),
              ElementsAreArray(std::vector<uint8_t>{0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(VariantCodecTest, BstrCarriesByteCountCharactersTerminatorAndPadding) {
  // "Aж": 'A' U+0041, 'ж' U+0436; 16 + 4 + 4 + 2 = 26 bytes, padded to 32.
  const std::vector<uint8_t> expected = {0x08, 0, 0, 0, 0, 0, 0, 0,  // vt BSTR, reserved
                                         0, 0, 0, 0, 0, 0, 0, 0,     // no pointer
                                         0x04, 0, 0, 0,              // 4 bytes of characters
                                         0x41, 0x00, 0x36, 0x04,     // UTF-16LE
                                         0x00, 0x00,                 // terminator
                                         0, 0, 0, 0, 0, 0};          // padding
  EXPECT_THAT(Encode(Variant::Text(u"Aж")), ElementsAreArray(expected));
  // The reported size includes the padding, so a caller can size a buffer before appending.
  EXPECT_EQ(EncodedVariantSize(Variant::Text(u"Aж")), expected.size());

  const DecodedVariant decoded = DecodeVariant(expected, 0);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value.type(), VT_BSTR);
  EXPECT_EQ(decoded.value.text(), u"Aж");
}

// A 64-bit process's VARIANT: the same first 16 bytes, 8 more of the data union, the text's
// byte count after all 24.
TEST(VariantCodecTest, SixtyFourBitLayoutIsTwentyFourBytesWithTheTextDataAfterThem) {
  const std::vector<uint8_t> r8 = {0x05, 0x00, 0, 0, 0, 0, 0, 0,  //
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  //
                                   0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bytes;
  // With Bits64, the R8 takes the same first 16 bytes and then 8 zero bytes.
  AppendVariant(Variant::R8(1.5), bytes, VariantLayout::Bits64);
  EXPECT_THAT(bytes, ElementsAreArray(r8));
  EXPECT_EQ(EncodedVariantSize(Variant::R8(1.5), VariantLayout::Bits64), 24u);

  // "Aж": 24 + 4 + 4 + 2 = 34 bytes, padded to 40.
  const std::vector<uint8_t> text = {0x08, 0, 0, 0, 0, 0, 0, 0,  // vt BSTR, reserved
                                     0, 0, 0, 0, 0, 0, 0, 0,     // no pointer
                                     0, 0, 0, 0, 0, 0, 0, 0,     // the rest of the data union
                                     0x04, 0, 0, 0,              // 4 bytes of characters
                                     0x41, 0x00, 0x36, 0x04,     // UTF-16LE
                                     0x00, 0x00,                 // terminator
                                     0, 0, 0, 0, 0, 0};          // padding
  bytes.clear();
  AppendVariant(Variant::Text(u"Aж"), bytes, VariantLayout::Bits64);
  EXPECT_THAT(bytes, ElementsAreArray(text));
  EXPECT_EQ(EncodedVariantSize(Variant::Text(u"Aж"), VariantLayout::Bits64), text.size());
  const DecodedVariant decoded = DecodeVariant(text, 0, VariantLayout::Bits64);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value.text(), u"Aж");
  // Read as a 32-bit VARIANT, the count would be taken from the data union: the text is lost.
  EXPECT_EQ(DecodeVariant(text, 0, VariantLayout::Bits32).value.text(), u"");
}

TEST(VariantCodecTest, EveryKindSurvivesARoundTripInBothLayouts) {
  // Covers every supported kind at or near its range limits, plus the empty and the non-ASCII
  // string.
  const Variant cases[] = {
      Variant(),           Variant::Null(),           Variant::I1(-5),          Variant::UI1(250),
      Variant::I2(-30000), Variant::UI2(65000),       Variant::I4(-2000000000), Variant::UI4(4000000000u),
      Variant::I8(-(int64_t{1} << 60)), Variant::UI8(~uint64_t{0}), Variant::R4(2.25f), Variant::R8(-1e300),
      Variant::Currency(-123456789), Variant::Date(45000.25), Variant::Error(-2147467259), Variant::Bool(true),
      Variant::Bool(false), Variant::Text(u""), Variant::Text(u"Температура 1"),
  };
  for (const VariantLayout layout : {VariantLayout::Bits32, VariantLayout::Bits64}) {
    for (const Variant& original : cases) {
      SCOPED_TRACE(::testing::Message() << original.type() << " in " << VariantSize(layout) << " bytes");
      // The three 0xEE bytes put the VARIANT at offset 3, so the round trip also checks reading at
      // an offset that is not a multiple of eight.
      std::vector<uint8_t> block = {0xEE, 0xEE, 0xEE};  // the VARIANT need not start the block
      AppendVariant(original, block, layout);
      // The append adds exactly EncodedVariantSize bytes after what the block already held.
      EXPECT_EQ(block.size(), 3 + EncodedVariantSize(original, layout));
      const DecodedVariant decoded = DecodeVariant(block, 3, layout);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(decoded.value.type(), original.type());
      // Comparing the unsigned view compares all eight data bytes at once, so the bit patterns
      // must match, not only the values.
      EXPECT_EQ(decoded.value.asUnsigned(), original.asUnsigned());  // the 8 data bytes
      EXPECT_EQ(decoded.value.text(), original.text());
    }
  }
}

TEST(VariantCodecTest, AnyNonZeroBoolReadsAsTrue) {
  std::vector<uint8_t> block = Encode(Variant::Bool(false));
  // Setting the bool's data to 1, not FF FF, still decodes as true, with -1 as its signed value.
  block[8] = 0x01;
  const DecodedVariant decoded = DecodeVariant(block, 0);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value.asSigned(), -1);
}

TEST(VariantCodecTest, EveryTruncationOfAValueIsRefused) {
  for (const VariantLayout layout : {VariantLayout::Bits32, VariantLayout::Bits64}) {
    for (const Variant& value : {Variant::R8(3.0), Variant::Text(u"abc")}) {
      std::vector<uint8_t> full;
      AppendVariant(value, full, layout);
      // The string needs its VARIANT, count, characters and terminator; the padding is optional.
      const size_t size = VariantSize(layout);
      // For "abc" the needed length is the VARIANT plus 4 + 6 + 2, so 28 bytes in the 32-bit
      // layout. Every shorter length must fail with OutOfBounds.
      const size_t needed = value.type() == VT_BSTR ? size + 4 + 6 + 2 : size;
      for (size_t length = 0; length < needed; ++length) {
        SCOPED_TRACE(::testing::Message() << length << " of " << needed);
        const std::span<const uint8_t> truncated(full.data(), length);
        EXPECT_EQ(DecodeVariant(truncated, 0, layout).error, VariantDecodeError::OutOfBounds);
      }
      // The exact needed length, without padding, is accepted.
      EXPECT_TRUE(DecodeVariant(std::span<const uint8_t>(full.data(), needed), 0, layout).ok());
    }
  }
}

TEST(VariantCodecTest, OffsetsOutsideTheBlockAreRefused) {
  const std::vector<uint8_t> block = Encode(Variant::I4(7));
  // The block is 16 bytes. Offset 1 and 16 leave too few bytes, and the two values near the top of
  // size_t would wrap if offset plus size were added without care.
  for (size_t offset : {size_t{1}, size_t{16}, size_t{17}, ~size_t{0}, ~size_t{0} - 8})
    EXPECT_EQ(DecodeVariant(block, offset).error, VariantDecodeError::OutOfBounds) << offset;
}

struct BadString {
  const char* name;
  uint32_t byteCount;
  VariantDecodeError error;
};

TEST(VariantCodecTest, StringLengthsThatDoNotFitOrAreOddAreRefused) {
  const BadString cases[] = {
      {"one past the characters", 8, VariantDecodeError::OutOfBounds},
      {"no room for the terminator", 10, VariantDecodeError::OutOfBounds},
      {"largest count", 0xFFFFFFFE, VariantDecodeError::OutOfBounds},
      {"odd count", 5, VariantDecodeError::OddStringLength},
  };
  for (const BadString& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = Encode(Variant::Text(u"abc"));  // 16 + 4 + 6 + 2 + 4 padding
    block.resize(16 + 4 + 6 + 2);                               // without the optional padding
    // The string's count sits at bytes 16 to 19 and is overwritten here in little-endian order.
    block[16] = static_cast<uint8_t>(c.byteCount);
    block[17] = static_cast<uint8_t>(c.byteCount >> 8);
    block[18] = static_cast<uint8_t>(c.byteCount >> 16);
    block[19] = static_cast<uint8_t>(c.byteCount >> 24);
    // The block is 28 bytes. Counts 8 and 10 run past the terminator's place, and 0xFFFFFFFE
    // checks that the bounds arithmetic does not wrap. Count 5 fits (20 + 5 + 2 = 27), so only the
    // odd length can refuse it.
    const DecodedVariant decoded = DecodeVariant(block, 0);
    EXPECT_EQ(decoded.error, c.error);
    // A refused decode leaves the value empty.
    EXPECT_TRUE(decoded.value.isEmpty());
  }
}

TEST(VariantCodecTest, UnknownTypeIsRefused) {
  std::vector<uint8_t> block = Encode(Variant::I4(1));
  // 9 and 12 are the VT_DISPATCH and VT_VARIANT codes, and 0x2005 is an array of R8. None of them
  // is a kind the codec decodes.
  for (uint16_t vt : {uint16_t{9}, uint16_t{12}, uint16_t{0x2005}}) {
    block[0] = static_cast<uint8_t>(vt);
    block[1] = static_cast<uint8_t>(vt >> 8);
    EXPECT_EQ(DecodeVariant(block, 0).error, VariantDecodeError::UnsupportedType) << vt;
  }
}

}  // namespace
}  // namespace velkaro::opc
