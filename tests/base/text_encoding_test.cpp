#include "base/text_encoding.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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

TEST(TextEncoding, EveryConversionOpens) { EXPECT_EQ(CheckTextConversions(), ""); }

// The C library loads its Windows-1251 converter from a file on first use. A fresh process that
// may open no descriptor cannot load it, as on a system whose converters are missing: the
// "threadsafe" style runs each death test in a process started anew. Such a process ends with
// _Exit, which runs no exit handler that might want a descriptor (a sanitizer's leak check).
class TextEncodingDeathTest : public ::testing::Test {
 protected:
  TextEncodingDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static void ForbidNewDescriptors() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
};

TEST_F(TextEncodingDeathTest, TheCheckNamesEveryConversionThatCannotBeOpened) {
  EXPECT_EXIT(
      {
        ForbidNewDescriptors();
        std::fputs(CheckTextConversions().c_str(), stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "no text conversion from UTF-8 to CP1251 \\(.+\\); no text conversion from CP1251 to UTF-8 \\(.+\\); "
      "no text conversion from CP1251 to UTF-16[LB]E \\(.+\\); "
      "no text conversion from UTF-16[LB]E to CP1251 \\(.+\\)");
}

TEST_F(TextEncodingDeathTest, AConversionThatCannotBeOpenedStopsTheProcess) {
  EXPECT_DEATH(
      {
        ForbidNewDescriptors();
        W1251("Пуск программы");
      },
      "no text conversion from UTF-8 to CP1251 \\(.+\\): stopping");
}

TEST_F(TextEncodingDeathTest, EmptyTextNeedsNoConversion) {
  EXPECT_EXIT(
      {
        ForbidNewDescriptors();
        std::_Exit(W1251("").empty() && Utf16From1251("").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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
  EXPECT_EQ(FoldCase1251(a) == FoldCase1251(b), c.same);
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
