/*
 * Builds the text of log lines. A local time is split into a std::tm by hand, formatted with
 * strftime under the process locale, and the result is converted to Windows-1251 only when the
 * locale's text is UTF-8 and not plain ASCII. Numbers are written with printf's %G, and then their
 * exponent is shortened. EventLineText puts kMarker around a message that contains kProgramStem
 * after its first byte.
 */
#include "log/log_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/text_encoding.h"

namespace velkaro {

namespace {

// "програм" in Windows-1251.
constexpr std::string_view kProgramStem = "\xEF\xF0\xEE\xE3\xF0\xE0\xEC";
constexpr std::string_view kMarker = "**********";

// Every field comes from the calendar types rather than a C time conversion, so no time-zone rule
// applies to a time that is already local. For example, 5 March of a leap year gives tm_mon 2,
// tm_mday 5 and tm_yday 31 + 29 + 4 = 64. tm_year counts from 1900, and tm_isdst -1 marks daylight
// saving as unknown.
std::tm ToTm(LocalTime t) {
  using namespace std::chrono;
  const local_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(t - day)};
  std::tm tm{};
  tm.tm_year = static_cast<int>(date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  tm.tm_hour = static_cast<int>(time.hours().count());
  tm.tm_min = static_cast<int>(time.minutes().count());
  tm.tm_sec = static_cast<int>(time.seconds().count());
  tm.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  tm.tm_yday = static_cast<int>((day - local_days{date.year() / January / 1}).count());
  tm.tm_isdst = -1;
  return tm;
}

// Locale texts come in the locale's character set; the log holds Windows-1251. Only a UTF-8
// locale is converted: other 8-bit sets are passed through as they are.
std::string LocaleTextTo1251(std::string text) {
  // Pure ASCII bytes read the same in UTF-8 and in Windows-1251, so conversion is skipped for
  // them.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii || !LocaleTextIsUtf8()) return text;
  return W1251(text);
}

std::string LocaleTimeText(const char* format, const std::tm& tm) {
  char buffer[128];
  // strftime returns 0 when the text does not fit in 128 bytes, so the result is then the empty
  // text.
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
  return LocaleTextTo1251(std::string(buffer, length));
}

// printf's %G writes exponents as E+20 or E-06; the log shows them as E20 and E-6.
std::string CompactExponent(std::string text) {
  // For example, "1.5E-06" keeps "1.5E", adds "-" and continues from the first byte after E that
  // is not '+', '-' or '0', giving "1.5E-6". Likewise "1E+20" becomes "1E20".
  const auto e = text.find('E');
  if (e == std::string::npos) return text;
  const bool negative = text[e + 1] == '-';
  const auto digits = text.find_first_not_of("+-0", e + 1);
  return text.substr(0, e + 1) + (negative ? "-" : "") + text.substr(digits);
}

std::string GeneralNumberText(double number) {
  char buffer[64];
  // Adding +0.0 turns a negative zero into zero.
  std::snprintf(buffer, sizeof buffer, "%.15G", number + 0.0);
  return LocaleTextTo1251(CompactExponent(buffer));
}

}  // namespace

std::string EventDateTimeText(LocalTime now) {
  const std::tm tm = ToTm(now);
  std::string text = LocaleTimeText("%x", tm);
  // A time of exactly midnight shows the date alone.
  if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
    text += ' ';
    text += LocaleTimeText("%X", tm);
  }
  return text;
}

std::string EventLineText(LocalTime now, std::string_view message) {
  std::string line = EventDateTimeText(now);
  const auto stem = message.find(kProgramStem);
  // A message that begins with the stem (position 0) is left unmarked.
  const bool marked = stem != std::string_view::npos && stem > 0;
  line += ' ';
  if (marked) line.append(kMarker).append(" ");
  line += message;
  if (marked) line.append(" ").append(kMarker);
  return line;
}

std::string TraceLineText(LocalTime now, std::string_view message) {
  using namespace std::chrono;
  const auto millisecond = (now - floor<seconds>(now)).count();
  char digits[8];
  // %03d pads the count to three digits, so 7 becomes ".007 ".
  std::snprintf(digits, sizeof digits, ".%03d ", static_cast<int>(millisecond));
  std::string line = LocaleTimeText("%X", ToTm(now));
  line += digits;
  line += message;
  return line;
}

std::string TraceValueText(const Variant& value) {
  if (const auto number = value.toDouble()) return GeneralNumberText(*number);
  if (value.type() == VT_BSTR) return W1251FromUtf16(value.text());
  return {};
}

}  // namespace velkaro
