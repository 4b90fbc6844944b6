#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "ui/desktop_failures.h"
#include "ui/manual.h"

namespace velkaro::ui {
namespace {

TEST(ManualPlaceTest, LiesBesideTheExecutableWithATopicPerHelpCommand) {
  EXPECT_EQ(ManualPath("/opt/velkaro/velkaro"), std::filesystem::path("/opt/velkaro/VELKARO.html"));
  EXPECT_EQ(ManualAnchor(HelpTopic::Contents), "");
  EXPECT_EQ(ManualAnchor(HelpTopic::Settings), "settings");
}

// What the operator reads when the desktop cannot show a file: the reason, and the file to open
// by hand.
TEST(DesktopFailuresTest, NameTheFileAndTheReason) {
  EXPECT_EQ(ManualMissingText("/opt/velkaro/VELKARO.html"), "Руководство оператора не найдено: /opt/velkaro/VELKARO.html");
  EXPECT_EQ(ManualNotOpenedText("/opt/velkaro/VELKARO.html", "нет браузера"),
            "Не удалось открыть руководство оператора в браузере: нет браузера.\n"
            "Откройте его в браузере сами:\n/opt/velkaro/VELKARO.html");
  EXPECT_EQ(LogNotOpenedText(PathFromUtf8("/var/velkaro/Шлюз.LOG"), "нет редактора"),
            "Не удалось открыть протокол в текстовом редакторе: нет редактора.\n"
            "Протокол (кодировка Windows-1251):\n/var/velkaro/Шлюз.LOG");
}

}  // namespace
}  // namespace velkaro::ui
