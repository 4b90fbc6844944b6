// The iconv conversions when the C library cannot open them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "base/text_encoding.h"

namespace velkaro {
namespace {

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
        std::fputs(CheckTextConversions().message().c_str(), stderr);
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

}  // namespace
}  // namespace velkaro
