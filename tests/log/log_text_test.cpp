/*
 * Checks the text the log writes: TraceValueText turns a Variant into the string traced for a
 * value, EventDateTimeText and TraceLineText format a LocalTime for event and trace lines, and
 * EventLineText frames some messages with asterisks. Each test first pins the process locale with
 * a LocaleGuard, since the decimal separator and the date layout follow the locale. Tests that
 * need ru_RU.UTF-8 skip when it is missing. Table cases run under SCOPED_TRACE so a failure names
 * its case.
 */
#include "log/log_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "tests/support/manual_clock.h"

namespace velkaro {
namespace {

using test::ManualClock;

// Restores the process locale that the test changed.
class LocaleGuard {
 public:
  // The current locale name is copied before switching, because the string setlocale returns may
  // be overwritten by the next setlocale call.
  explicit LocaleGuard(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    // When the named locale is not installed, setlocale returns null and leaves the locale as it
    // was; tests read active() to skip instead of asserting on the wrong format.
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  // Restoring in the destructor keeps the next test from inheriting this locale, even when an
  // assertion leaves the test early.
  ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

struct ValueCase {
  const char* name;
  Variant value;
  std::string expected;
};

// The cases fix these rules: at most fifteen significant digits, fixed notation from 0.0001 up to
// fifteen integer digits, and otherwise an exponent with a capital E and no plus sign. For
// example, 1e15 has sixteen integer digits and gives "1E15", and the largest uint64 rounds to
// 1.84467440737096E19. A float is widened before formatting, so 0.1f shows its float error. True
// gives "-1", Currency(12345) gives 1.2345, numeric text is reformatted, Empty gives "0", and Null
// and Error give nothing.
TEST(TraceValueTextTest, GeneralFormatWithFifteenSignificantDigits) {
  LocaleGuard locale("C");
  const std::vector<ValueCase> cases = {
      {"zero", Variant::R8(0.0), "0"},
      {"negative zero", Variant::R8(-0.0), "0"},
      {"fraction", Variant::R8(1.5), "1.5"},
      {"negative", Variant::R8(-2.25), "-2.25"},
      {"fifteen digits rounded", Variant::R8(1.0 / 3.0), "0.333333333333333"},
      {"fifteen integer digits fixed", Variant::R8(123456789012345.0), "123456789012345"},
      {"sixteen integer digits as exponent", Variant::R8(1e15), "1E15"},
      {"large", Variant::R8(1e20), "1E20"},
      {"small with fraction", Variant::R8(1.5e-6), "1.5E-6"},
      {"smallest fixed", Variant::R8(0.0001), "0.0001"},
      {"below fixed range", Variant::R8(0.00001), "1E-5"},
      {"single as double", Variant::R4(0.1f), "0.100000001490116"},
      {"integer", Variant::I4(42), "42"},
      {"largest unsigned", Variant::UI8(std::numeric_limits<uint64_t>::max()), "1.84467440737096E19"},
      {"boolean true", Variant::Bool(true), "-1"},
      {"currency", Variant::Currency(12345), "1.2345"},
      {"empty", Variant(), "0"},
      {"numeric text", Variant::Text(u"12.50"), "12.5"},
      {"plain text", Variant::Text(u"open"), "open"},
      {"Cyrillic text in Windows-1251", Variant::Text(u"Насос"), "\xCD\xE0\xF1\xEE\xF1"},
      {"null", Variant::Null(), ""},
      {"error", Variant::Error(-2147352572), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceValueText(c.value), c.expected);
  }
}

// Under this locale both the fixed and the exponent forms take a comma.
TEST(TraceValueTextTest, UsesTheLocaleDecimalSeparator) {
  LocaleGuard locale("ru_RU.UTF-8");
  if (!locale.active()) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  EXPECT_EQ(TraceValueText(Variant::R8(1.5)), "1,5");
  EXPECT_EQ(TraceValueText(Variant::R8(1.5e-6)), "1,5E-6");
}

struct LineCase {
  const char* name;
  LocalTime now;
  std::string expected;
};

// The time is dropped only when hours, minutes and seconds are all zero, and milliseconds are
// ignored, so 00:00:00.500 shows the date alone. 23:59:59.999 is cut to 23:59:59, not rounded. In
// the C locale the date reads MM/DD/YY.
TEST(LogLineTextTest, EventDateShowsTheTimeUnlessItIsMidnight) {
  LocaleGuard locale("C");
  const std::vector<LineCase> cases = {
      {"ordinary", ManualClock::At(2026, 1, 5, 9, 7, 3), "01/05/26 09:07:03"},
      {"half a second after midnight", ManualClock::At(2026, 6, 15, 0, 0, 0, 500), "06/15/26"},
      {"one second after midnight", ManualClock::At(2026, 6, 15, 0, 0, 1), "06/15/26 00:00:01"},
      {"one minute after midnight", ManualClock::At(2026, 6, 15, 0, 1, 0), "06/15/26 00:01:00"},
      {"last moment of the year", ManualClock::At(2025, 12, 31, 23, 59, 59, 999), "12/31/25 23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventDateTimeText(c.now), c.expected);
  }
}

// The regional format also changes the date's order, its separator and the year to four digits.
TEST(LogLineTextTest, EventDateFollowsTheRegionalFormat) {
  LocaleGuard locale("ru_RU.UTF-8");
  if (!locale.active()) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  EXPECT_EQ(EventDateTimeText(ManualClock::At(2026, 6, 15, 8, 5, 9)), "15.06.2026 08:05:09");
}

// Unlike the event date, the trace time is kept at midnight and pads milliseconds to three digits
// before the space and the message.
TEST(LogLineTextTest, TraceTimeHasThreeMillisecondDigits) {
  LocaleGuard locale("C");
  const std::vector<LineCase> cases = {
      {"millisecond 7", ManualClock::At(2026, 6, 15, 12, 0, 0, 7), "12:00:00.007 m"},
      {"millisecond 0", ManualClock::At(2026, 6, 15, 12, 0, 0, 0), "12:00:00.000 m"},
      {"millisecond 45", ManualClock::At(2026, 6, 15, 12, 0, 0, 45), "12:00:00.045 m"},
      {"millisecond 999", ManualClock::At(2026, 6, 15, 23, 59, 59, 999), "23:59:59.999 m"},
      {"midnight keeps its time", ManualClock::At(2026, 6, 15, 0, 0, 0, 500), "00:00:00.500 m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceLineText(c.now, "m"), c.expected);
  }
}

struct MarkCase {
  const char* name;
  const char* message;  // UTF-8
  bool marked;
};

// A line is marked only when the first occurrence of the lowercase stem starts after the first
// character. "программа и программа" stays unmarked despite its second occurrence, and a
// capitalised stem does not match. A marked line gets ten asterisks on each side.
TEST(LogLineTextTest, ProgramStemAfterTheFirstCharacterMarksTheLine) {
  LocaleGuard locale("C");
  const LocalTime now = ManualClock::At(2026, 6, 15, 12);
  const std::vector<MarkCase> cases = {
      {"start", "Пуск программы", true},
      {"stop", "Останов программы", true},
      {"stem from an item name", "Нет связи с Цех.программа1", true},
      {"stem at the second character", "_программа", true},
      {"message begins with the stem", "программа остановлена", false},
      {"capital letter only", "Программа остановлена", false},
      {"no stem", "Нет соединения по OPC", false},
      {"first occurrence at the start decides", "программа и программа", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is converted with W1251 before the call, and the expected line is built from the
    // same converted bytes.
    const std::string message = W1251(c.message);
    const std::string expected = c.marked ? "06/15/26 12:00:00 ********** " + message + " **********"
                                          : "06/15/26 12:00:00 " + message;
    EXPECT_EQ(EventLineText(now, message), expected);
  }
}

}  // namespace
}  // namespace velkaro
