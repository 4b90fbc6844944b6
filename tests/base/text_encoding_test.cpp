#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velkaro {
namespace {

TEST(TextEncoding, EncodesRussianTextToItsWindows1251Bytes) {
  const std::string expected{"\xCF\xF3\xF1\xEA\x20\xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB"};
  EXPECT_EQ(W1251("Пуск программы"), expected);
  EXPECT_EQ(W1251("Ёё"), "\xA8\xB8");
}

TEST(TextEncoding, KeepsTheLatinCInMixedCaptions) {
  // "Cправка" begins with a Latin C: one ASCII byte, then Cyrillic bytes.
  EXPECT_EQ(W1251("Cправка"), "C\xEF\xF0\xE0\xE2\xEA\xE0");
}

TEST(TextEncoding, RoundTripsEveryDefinedByteThroughUtf8AndUtf16) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != 0x98) all.push_back(static_cast<char>(b));  // 0x98 is the one unassigned byte
  EXPECT_EQ(W1251(Utf8From1251(all)), all);
  EXPECT_EQ(W1251FromUtf16(Utf16From1251(all)), all);
}

TEST(TextEncoding, DecodesToUtf8AndUtf16) {
  EXPECT_EQ(Utf8From1251("\xCF\xF3\xF1\xEA"), "Пуск");
  EXPECT_EQ(Utf16From1251("\xCF\xF3\xF1\xEA 1"), u"Пуск 1");
  EXPECT_EQ(W1251FromUtf16(u"Статус: ведущий"), W1251("Статус: ведущий"));
}

TEST(TextEncoding, ReplacesCharactersOutsideTheCodePageWithQuestionMarks) {
  EXPECT_EQ(W1251("a漢b"), "a?b");
  EXPECT_EQ(W1251("x😀y"), "x?y");
  EXPECT_EQ(W1251FromUtf16(u"a漢b😀c"), "a?b?c");
  EXPECT_EQ(W1251("bad\xFFutf8"), "bad?utf8");
  EXPECT_EQ(W1251("cut\xD0"), "cut?");
  EXPECT_EQ(Utf8From1251("a\x98z"), "a?z");
}

// UTF-8 and UTF-16 convert alike on every platform: the malformed pieces of either become one
// U+FFFD each, and everything after them stays.
TEST(TextEncoding, ConvertsBetweenUtf8AndUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Cправка VELKARO", u"Cправка VELKARO"},
      {"x😀y", u"x\xD83D\xDE00y"},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\xFFFF\xDBFF\xDFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
  }
  const struct {
    std::string malformed;
    std::u16string utf16;
  } broken[] = {
      {"a\x80z", u"a\xFFFDz"},              // a stray continuation byte
      {"cut\xD0", u"cut\xFFFD"},            // a sequence cut off at the end
      {"\xD0z", u"\xFFFDz"},                // a lead byte without its continuation
      {"\xC0\xAF", u"\xFFFD"},             // an overlong slash
      {"\xED\xA0\x80", u"\xFFFD"},         // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD"},     // above U+10FFFF
      {"\xFF!", u"\xFFFD!"},
  };
  for (const auto& c : broken) EXPECT_EQ(Utf16FromUtf8(c.malformed), c.utf16) << c.malformed;
  EXPECT_EQ(Utf8FromUtf16(u"a\xDC00" u"b\xD800"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// A surrogate that is not one half of a pair is one unconvertible unit: one '?', and the
// characters after it stay.
TEST(TextEncoding, LoneSurrogatesBecomeOneQuestionMarkEach) {
  const struct {
    std::u16string utf16;
    std::string expected;
  } cases[] = {
      {{0xD800, u'A', u'B'}, "?AB"},
      {{u'x', 0xDBFF, 0x0442, u'y'}, "x?\xF2y"},
      {{0xDC00, u'A'}, "?A"},
      {{u'A', 0xD800}, "A?"},
      {{0xD800, 0xD800, 0xDC00, u'Z'}, "??Z"},  // a lone high half, then a pair outside the code page
      {{0xDBFF, 0xDFFF}, "?"},
  };
  for (const auto& c : cases) {
    std::string units;
    for (const char16_t unit : c.utf16) units += std::to_string(unit) + " ";
    EXPECT_EQ(W1251FromUtf16(c.utf16), c.expected) << units;
  }
}

TEST(TextEncoding, EmptyAndLongTextsConvert) {
  EXPECT_EQ(W1251(""), "");
  EXPECT_EQ(Utf16From1251(""), u"");
  const std::string longText(100000, '\xE6');  // longer than one conversion buffer
  EXPECT_EQ(W1251(Utf8From1251(longText)), longText);
}

TEST(TextEncoding, EveryConversionOpens) {
  const Status conversions = CheckTextConversions();
  EXPECT_TRUE(conversions.ok()) << conversions.message();
}

struct SameTextCase {
  const char* utf8A;
  const char* utf8B;
  bool same;
};

class SameText1251Test : public ::testing::TestWithParam<SameTextCase> {};

TEST_P(SameText1251Test, ComparesWithoutRegardToCase) {
  const auto& c = GetParam();
  const std::string a = W1251(c.utf8A);
  const std::string b = W1251(c.utf8B);
  EXPECT_EQ(SameText1251(a, b), c.same);
  EXPECT_EQ(SameText1251Equal{}(a, b), c.same);
  if (c.same) {
    EXPECT_EQ(FoldedHash1251{}(a), FoldedHash1251{}(b));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameText1251Test,
                         ::testing::Values(SameTextCase{"Channel.Tag1", "CHANNEL.tag1", true},
                                           SameTextCase{"Насос.Давление", "НАСОС.давление", true},
                                           SameTextCase{"ЁЛКА", "ёлка", true},
                                           SameTextCase{"ЁЛКА", "ЕЛКА", false},
                                           SameTextCase{"ЇЄІЎҐЈЅЂЃЉЊЌЋЏ", "їєіўґјѕђѓљњќћџ", true},
                                           SameTextCase{"Я", "я", true},
                                           SameTextCase{"а", "б", false},
                                           SameTextCase{"Tag", "Tag ", false},
                                           SameTextCase{"", "", true}));

}  // namespace
}  // namespace velkaro
