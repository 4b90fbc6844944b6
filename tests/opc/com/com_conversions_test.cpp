// The COM client's in-process pieces: VARIANT conversions both ways, the lost-server results,
// the stream formats' numbering, and the advise sink's handling of the storage medium.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "opc/opc_server.h"
#include "tests/opc/com/recording_sink.h"
#include "opc/com/com_advise_sink.h"
#include "opc/com/com_result.h"
#include "opc/com/com_variant.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opc::com {
namespace {

// Every kind the gateway carries, through a VARIANT and back, keeps its kind and its bits.
TEST(ComVariantTest, EveryKindSurvivesTheRoundTrip) {
  // The values include edge cases: a UI8 with only the top bit set, an I8 wider than 32 bits, and
  // text with an embedded NUL. The text's length 12 is passed explicitly so the u16string
  // constructor keeps the NUL and does not stop at it.
  const std::vector<Variant> values{
      Variant(),           Variant::Null(),         Variant::I1(-5),          Variant::UI1(250),
      Variant::I2(-3000),  Variant::UI2(60000),     Variant::I4(-70000),      Variant::UI4(4000000000u),
      Variant::I8(-(int64_t{1} << 40)),             Variant::UI8(uint64_t{1} << 63), Variant::R4(1.25f),
      Variant::R8(-2.5e300), Variant::Date(45000.5), Variant::Currency(123456), Variant::Bool(true),
      Variant::Bool(false), Variant::Error(static_cast<int32_t>(0x80004005u)),
      Variant::Text(std::u16string(u"Давление\0бар", 12))};
  for (const Variant& value : values) {
    VARIANT com;
    ASSERT_TRUE(ToComVariant(value, com));
    // The VARIANT's vt must equal the gateway type code, so Variant types use the same numbers as
    // COM's VT_ constants.
    EXPECT_EQ(com.vt, value.type());
    const std::optional<Variant> back = FromComVariant(com);
    // The VARIANT is cleared before back is read. Since the text still compares equal afterwards,
    // the converted Variant must hold its own copy and not the BSTR.
    VariantClear(&com);
    ASSERT_TRUE(back.has_value()) << value.type();
    EXPECT_EQ(back->type(), value.type());
    // The kinds are compared by their raw bits through asUnsigned, and text is compared separately
    // below.
    EXPECT_EQ(back->asUnsigned(), value.asUnsigned()) << value.type();
    if (value.type() == VT_BSTR) {
      EXPECT_EQ(back->text(), value.text());
    }
  }
}

// True must become VARIANT_TRUE and not 1. The BSTR length of 3 shows the embedded NUL survives
// instead of ending the string.
TEST(ComVariantTest, BoolIsVariantTrueAndTextKeepsEmbeddedNuls) {
  VARIANT com;
  ASSERT_TRUE(ToComVariant(Variant::Bool(true), com));
  EXPECT_EQ(com.boolVal, VARIANT_TRUE);
  ASSERT_TRUE(ToComVariant(Variant::Text(std::u16string(u"a\0b", 3)), com));
  EXPECT_EQ(SysStringLen(com.bstrVal), 3u);
  VariantClear(&com);
}

// VariantInit zeroes the VARIANT so that only vt differs. Array and decimal kinds have no gateway
// Variant and give nullopt.
TEST(ComVariantTest, KindsTheGatewayDoesNotCarryHaveNoVariant) {
  VARIANT array;
  VariantInit(&array);
  array.vt = ::VT_ARRAY | ::VT_I4;
  EXPECT_FALSE(FromComVariant(array).has_value());
  VARIANT decimal;
  VariantInit(&decimal);
  decimal.vt = ::VT_DECIMAL;
  EXPECT_FALSE(FromComVariant(decimal).has_value());
}

// Each listed transport result is classed as a lost server, and FromComResult turns all of them
// into RPC_E_DISCONNECTED so callers check one code. Other results, including 0 and 1, pass
// through unchanged.
TEST(ComResultTest, TransportFailuresAreALostServerAndOthersPassUnchanged) {
  for (const long lost : {static_cast<long>(0x800706BAu), static_cast<long>(0x800706B5u), static_cast<long>(0x800706BFu),
                          static_cast<long>(0x800706BEu), static_cast<long>(0x80010108u),
                          static_cast<long>(0x80010007u), static_cast<long>(0x80010012u),
                          static_cast<long>(0x800401FDu)}) {
    EXPECT_TRUE(IsLostServer(lost)) << std::hex << lost;
    EXPECT_EQ(FromComResult(lost), RPC_E_DISCONNECTED) << std::hex << lost;
  }
  for (const long other : {0L, 1L, static_cast<long>(0x80004005u), static_cast<long>(0xC0040007u),
                           static_cast<long>(0x80070005u)}) {
    EXPECT_FALSE(IsLostServer(other)) << std::hex << other;
    EXPECT_EQ(FromComResult(other), static_cast<HRESULT>(other));
  }
}

// The clipboard numbers are assigned when the names are registered, so the test checks the round
// trip and not fixed values. A number outside the three OPC formats maps to 0 both ways.
TEST(StreamFormatsTest, TheRegisteredNamesTranslateBothWays) {
  const std::optional<StreamFormats> formats = StreamFormats::Register();
  ASSERT_TRUE(formats.has_value());
  for (const uint32_t format : {uint32_t{cfOpcStmFormatData}, uint32_t{cfOpcStmFormatDataTime},
                                uint32_t{cfOpcStmFormatWriteComplete}}) {
    const CLIPFORMAT session = formats->ToClipboard(format);
    EXPECT_NE(session, 0);
    EXPECT_EQ(formats->FromClipboard(session), format);
  }
  EXPECT_EQ(formats->ToClipboard(0x1234), 0);
  EXPECT_EQ(formats->FromClipboard(CF_TEXT), 0u);
  // Registering the same name again returns the same number, which shows the data format is
  // registered as "OPCSTMFORMATDATA".
  EXPECT_EQ(formats->ToClipboard(cfOpcStmFormatData), RegisterClipboardFormatW(L"OPCSTMFORMATDATA"));
}

// Each test gets a fresh RecordingSink, so the streams it checks come only from that test's calls.
class ComAdviseSinkTest : public ::testing::Test {
 protected:
  const std::optional<StreamFormats> formats_ = StreamFormats::Register();
  const std::shared_ptr<RecordingSink> recorded_ = std::make_shared<RecordingSink>();
};

TEST_F(ComAdviseSinkTest, HandsTheLockedBytesOfTheMediumWithTheOpcFormat) {
  ASSERT_TRUE(formats_.has_value());
  const ComPtr<IAdviseSink> sink = ComAdviseSink::Create(recorded_, *formats_);
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  // A moveable block has no fixed address, so it is locked to copy the bytes in and unlocked again
  // before the sink locks it itself.
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  // cfFormat carries the registered clipboard number, and the sink maps it back, as recorded
  // format shows cfOpcStmFormatDataTime.
  FORMATETC format{formats_->ToClipboard(cfOpcStmFormatDataTime), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = memory;
  sink->OnDataChange(&format, &medium);
  // The block is freed right after OnDataChange, yet the recorded bytes still match, so the sink
  // copies them during the call.
  GlobalFree(memory);
  ASSERT_EQ(recorded_->streams.size(), 1u);
  EXPECT_EQ(recorded_->streams[0].format, cfOpcStmFormatDataTime);
  EXPECT_EQ(recorded_->streams[0].block, bytes);
}

// A stream medium and a zero-size moveable block that GlobalLock refuses are both recorded with
// nullBlock set rather than dropped, and the format is still translated.
TEST_F(ComAdviseSinkTest, AMediumThatIsNoMemoryGivesANullBlock) {
  ASSERT_TRUE(formats_.has_value());
  const ComPtr<IAdviseSink> sink = ComAdviseSink::Create(recorded_, *formats_);
  FORMATETC format{formats_->ToClipboard(cfOpcStmFormatData), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM stream{};
  stream.tymed = TYMED_ISTREAM;
  sink->OnDataChange(&format, &stream);
  STGMEDIUM discarded{};
  discarded.tymed = TYMED_HGLOBAL;
  discarded.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);  // a discarded block, which GlobalLock refuses
  sink->OnDataChange(&format, &discarded);
  GlobalFree(discarded.hGlobal);
  ASSERT_EQ(recorded_->streams.size(), 2u);
  EXPECT_TRUE(recorded_->streams[0].nullBlock);
  EXPECT_EQ(recorded_->streams[0].format, cfOpcStmFormatData);
  EXPECT_TRUE(recorded_->streams[1].nullBlock);
}

}  // namespace
}  // namespace velkaro::opc::com
