/*
 * Checks FindDamage, which returns the 1-based number of the first damaged line of an INI text and
 * a Russian description of the damage. Damage is a control byte, a section header without its
 * closing bracket, or a line longer than kMaxLineLength bytes. Sound text yields nullopt:
 * comments, blanks, tab, vertical tab, form feed, CR LF, Windows-1251 letters, a missing final
 * line end and an empty text.
 */
#include "base/ini_damage.h"

#include <gtest/gtest.h>

#include <string>

namespace velkaro::ini {
namespace {

TEST(IniDamageTest, ASoundTextHasNone) {
  const std::string text =
      "; comment [with a bracket\r\n[Options]\r\nServerProgID=\xCE\xEF\xF6.Server\r\n\t \v\f\r\n"
      "  [TCP/IP]  \nRemoteHost=host\n[Asynchronous]\nA=B";
  EXPECT_EQ(FindDamage(text), std::nullopt);
  EXPECT_EQ(FindDamage(""), std::nullopt);
}

TEST(IniDamageTest, NamesTheFirstDamagedLineAndWhatIsWrong) {
  struct Case {
    const char* name;
    std::string text;
    size_t line;
    std::string what;
  };
  const Case cases[] = {
      {"NUL byte", std::string("[Options]\nServerProgID=X\nTime", 29) + std::string(1, '\0') + "Interval=1\n", 3,
       "недопустимый байт 0x00"},
      {"escape byte", "[Options]\x1B\n", 1, "недопустимый байт 0x1B"},
      {"unended header", "[Options]\nA=1\n  [TCP/IP\r\nB=2\n", 3, "заголовок секции без ']'"},
      {"over-long line", "[Options]\nServerProgID=" + std::string(10'000'000, 'x') + "\n[TCP/IP\n", 2,
       "строка длиннее 1048576 байт"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::optional<Damage> damage = FindDamage(each.text);
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->line, each.line);
    EXPECT_EQ(damage->what, each.what);
  }
}

TEST(IniDamageTest, ALineOfExactlyTheLimitIsSound) {
  const std::string line(kMaxLineLength, 'x');
  EXPECT_EQ(FindDamage(line + "\r\n"), std::nullopt);
  EXPECT_EQ(FindDamage(line + "x")->line, 1u);
}

}  // namespace
}  // namespace velkaro::ini
