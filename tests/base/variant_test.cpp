#include "base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace velkaro {
namespace {

TEST(Variant, FactoriesSetTheKindAndThePayload) {
  // Every integer-like kind, Bool, Currency and Error included, reads back through asSigned; a
  // true Bool reads as -1 and a false one as 0.
  const struct {
    Variant value;
    VarType type;
    int64_t signedPayload;
  } integers[] = {
      {Variant::I1(-8), VT_I1, -8},
      {Variant::I2(-300), VT_I2, -300},
      {Variant::I4(-70000), VT_I4, -70000},
      {Variant::I8(int64_t{1} << 40), VT_I8, int64_t{1} << 40},
      {Variant::UI1(200), VT_UI1, 200},
      {Variant::UI2(60000), VT_UI2, 60000},
      {Variant::UI4(4000000000u), VT_UI4, 4000000000},
      {Variant::Bool(true), VT_BOOL, -1},
      {Variant::Bool(false), VT_BOOL, 0},
      {Variant::Currency(125000), VT_CY, 125000},
      {Variant::Error(-2147352572), VT_ERROR, -2147352572},
  };
  for (const auto& c : integers) {
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(c.value.asSigned(), c.signedPayload) << c.type;
  }
  // UI8's maximum does not fit a signed 64-bit payload, so it is read through asUnsigned rather
  // than joining the table.
  EXPECT_EQ(Variant::UI8(std::numeric_limits<uint64_t>::max()).asUnsigned(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(Variant::R4(1.5f).type(), VT_R4);
  EXPECT_EQ(Variant::R8(2.25).asReal(), 2.25);
  EXPECT_EQ(Variant::Date(45000.5).type(), VT_DATE);
  EXPECT_EQ(Variant::Null().type(), VT_NULL);
  EXPECT_TRUE(Variant().isEmpty());
  EXPECT_EQ(Variant().text(), u"");
  EXPECT_EQ(Variant::Text(u"Насос").text(), u"Насос");
}

TEST(Variant, CopiesShareTextAndKeepTheKind) {
  const Variant original = Variant::Text(u"value");
  const Variant copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.type(), VT_BSTR);
  // Equal addresses show that the copy refers to the same text object as the original instead of
  // holding its own.
  EXPECT_EQ(&copy.text(), &original.text());
}

TEST(Variant, ToDoubleOfEachKind) {
  const struct {
    const char* name;
    Variant value;
    // nullopt where no number results: text that is not wholly a decimal number (blanks around it
    // pass, hex and trailing units do not), Null and Error. An empty Variant gives 0, and
    // Currency(125000) gives 12.5, so its payload counts ten-thousandths.
    std::optional<double> expected;
  } cases[] = {
      {"empty", Variant(), 0.0},
      {"I1", Variant::I1(-5), -5.0},
      {"I4", Variant::I4(123456), 123456.0},
      {"I8", Variant::I8(-(int64_t{1} << 40)), -1099511627776.0},
      {"UI1", Variant::UI1(255), 255.0},
      {"UI4", Variant::UI4(4000000000u), 4000000000.0},
      {"UI8", Variant::UI8(uint64_t{1} << 63), 9223372036854775808.0},
      {"R4", Variant::R4(0.5f), 0.5},
      {"R8", Variant::R8(-2.75), -2.75},
      {"bool true", Variant::Bool(true), -1.0},
      {"bool false", Variant::Bool(false), 0.0},
      {"currency", Variant::Currency(125000), 12.5},
      {"date", Variant::Date(45000.25), 45000.25},
      {"text decimal", Variant::Text(u"12.5"), 12.5},
      {"text with blanks", Variant::Text(u" 3 "), 3.0},
      {"text negative exponent", Variant::Text(u"-1e3"), -1000.0},
      {"text not a number", Variant::Text(u"abc"), std::nullopt},
      {"text empty", Variant::Text(u""), std::nullopt},
      {"text hex", Variant::Text(u"0x10"), std::nullopt},
      {"text trailing junk", Variant::Text(u"12.5 kg"), std::nullopt},
      {"text Cyrillic", Variant::Text(u"пять"), std::nullopt},
      {"null", Variant::Null(), std::nullopt},
      {"error", Variant::Error(1), std::nullopt},
  };
  // optional's == compares presence first, so a number where none is expected fails as well.
  for (const auto& c : cases) EXPECT_EQ(c.value.toDouble(), c.expected) << c.name;
}

TEST(Variant, SameValueComparesNumbersByValueAndTextExactly) {
  const struct {
    const char* name;
    Variant a;
    Variant b;
    // Numbers of different kinds match by value, with empty counting as 0 and true as -1. Two
    // texts match only character for character, and a text and a number match when the text parses
    // to that number. Null, Error and NaN match nothing, not even themselves, and empty text does
    // not match empty.
    bool same;
  } cases[] = {
      {"I4 1 and R8 1.0", Variant::I4(1), Variant::R8(1.0), true},
      {"I4 1 and R8 1.5", Variant::I4(1), Variant::R8(1.5), false},
      {"empty and I4 0", Variant(), Variant::I4(0), true},
      {"empty and R8 0", Variant(), Variant::R8(0.0), true},
      {"empty and empty", Variant(), Variant(), true},
      {"UI1 12 and I2 12", Variant::UI1(12), Variant::I2(12), true},
      {"I8 -1 and UI8 max", Variant::I8(-1), Variant::UI8(std::numeric_limits<uint64_t>::max()), false},
      {"large integers differ by one", Variant::I8((int64_t{1} << 60) + 1), Variant::I8(int64_t{1} << 60), false},
      {"bool true and I4 -1", Variant::Bool(true), Variant::I4(-1), true},
      {"same text", Variant::Text(u"abc"), Variant::Text(u"abc"), true},
      {"text differs in case", Variant::Text(u"abc"), Variant::Text(u"ABC"), false},
      {"numeric texts compare as text", Variant::Text(u"1.0"), Variant::Text(u"1"), false},
      {"text and equal number", Variant::Text(u"12.5"), Variant::R8(12.5), true},
      {"text and other number", Variant::Text(u"12.5"), Variant::I4(12), false},
      {"text not a number and number", Variant::Text(u"abc"), Variant::I4(0), false},
      {"empty text and empty", Variant::Text(u""), Variant(), false},
      {"null and null", Variant::Null(), Variant::Null(), false},
      {"error and error", Variant::Error(5), Variant::Error(5), false},
      {"NaN and NaN", Variant::R8(std::nan("")), Variant::R8(std::nan("")), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameValue(c.a, c.b), c.same) << c.name;
    // Swapped as well: the result must not depend on argument order.
    EXPECT_EQ(SameValue(c.b, c.a), c.same) << c.name << " (swapped)";
  }
}

// Every pair of values that both have a comparison number: SameValue and == of the numbers agree.
TEST(Variant, ComparisonNumbersDecideAsSameValueDoes) {
  // Integers of magnitude 2^53 and beyond get no comparison number (see withoutNumber), since 2^53
  // + 1 turned into a double becomes 2^53 and would seem equal to it.
  constexpr int64_t kExact = int64_t{1} << 53;
  // The table straddles that bound for both signs and both 64-bit kinds, and mixes kinds with the
  // same number, such as UI1 12 and I2 12, with near misses such as R4 0.1f and R8 0.1, whose
  // doubles differ.
  const Variant values[] = {
      Variant(),
      Variant::I1(-1),
      Variant::I2(12),
      Variant::I4(1),
      Variant::I8(kExact - 1),
      Variant::I8(-(kExact - 1)),
      Variant::I8(kExact),
      Variant::I8(kExact + 1),
      Variant::UI1(12),
      Variant::UI8(static_cast<uint64_t>(kExact - 1)),
      Variant::UI8(static_cast<uint64_t>(kExact + 1)),
      Variant::UI8(std::numeric_limits<uint64_t>::max()),
      Variant::R4(0.1f),
      Variant::R8(0.1),
      Variant::R8(1.0),
      Variant::R8(-1.0),
      Variant::R8(-0.0),
      Variant::R8(static_cast<double>(kExact)),
      Variant::R8(std::nan("")),
      Variant::Bool(true),
      Variant::Bool(false),
      Variant::Currency(10000),
      Variant::Date(1.0),
      Variant::Text(u"1"),
      Variant::Null(),
      Variant::Error(5),
  };
  for (const Variant& a : values) {
    const double x = a.ComparisonNumber();
    if (!std::isnan(x)) {
      EXPECT_EQ(x, a.toDouble()) << "VT " << a.type() << " travels as its number";
    }
    for (const Variant& b : values) {
      const double y = b.ComparisonNumber();
      // Pairs where either side has no number are left to the SameValue table above.
      if (std::isnan(x) || std::isnan(y)) continue;
      EXPECT_EQ(x == y, SameValue(a, b)) << "VT " << a.type() << " " << x << " and VT " << b.type() << " " << y;
    }
  }
  const struct {
    const char* name;
    Variant value;
  } withoutNumber[] = {{"text", Variant::Text(u"1")},
                       {"null", Variant::Null()},
                       {"error", Variant::Error(5)},
                       {"I8 2^53", Variant::I8(kExact)},
                       {"I8 -2^53", Variant::I8(-kExact)},
                       {"UI8 2^53 + 1", Variant::UI8(static_cast<uint64_t>(kExact + 1))}};
  // Text has no comparison number even when it holds one.
  for (const auto& c : withoutNumber) EXPECT_TRUE(std::isnan(c.value.ComparisonNumber())) << c.name;
}

}  // namespace
}  // namespace velkaro
