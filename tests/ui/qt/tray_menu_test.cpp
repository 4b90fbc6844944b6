/*
 * Tests of the tray menu, whose commands go to a callback that records them in order. The tests
 * read the captions, fonts and object names of its actions and of its status submenu, and trigger
 * the named actions. They also feed a status view through StatusLines into RefreshStatusLines to
 * see which status lines get enabled and what text they show.
 */
#include "ui/qt/tray_menu.h"

#include <gtest/gtest.h>

#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

class TrayMenuTest : public test::WidgetTest {
 protected:

  std::vector<MenuCommand> commands;
  // The callback only appends, so a test sees every command in the order its actions were
  // triggered.
  TrayMenu menu{[this](MenuCommand command) { commands.push_back(command); }};
};

// Captions of a menu's actions, "-" for separators.
std::vector<std::string> Captions(const QMenu& menu) {
  std::vector<std::string> captions;
  // Separators have empty text, so they are listed as "-" to keep their place visible in the
  // expected lists.
  for (const QAction* action : menu.actions()) captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return captions;
}

TEST_F(TrayMenuTest, HasTheCaptionsInOrderWithSeparators) {
  EXPECT_EQ(Captions(menu.Menu()), (std::vector<std::string>{"О программе", "Cправка", "-", "Настройки", "-",
                                                             "Состояние", "Открыть протокол", "-", "Выход"}));
}

TEST_F(TrayMenuTest, SettingsIsTheBoldDefaultItem) {
  QAction* settings = menu.Menu().findChild<QAction*>("settingsAction");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(menu.Menu().defaultAction(), settings);
  EXPECT_TRUE(settings->font().bold());
  // Only the default item is bold; every other action, separators included, must have a regular
  // font.
  for (const QAction* action : menu.Menu().actions())
    if (action != settings) {
      EXPECT_FALSE(action->font().bold()) << action->text().toStdString();
    }
}

TEST_F(TrayMenuTest, EachCommandRunsThroughItsNamedAction) {
  // The status entry opens a submenu rather than sending a command, so it is not in this list.
  for (const char* name : {"aboutAction", "helpAction", "settingsAction", "openLogAction", "exitAction"}) {
    QAction* action = menu.Menu().findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  EXPECT_EQ(commands, (std::vector<MenuCommand>{MenuCommand::About, MenuCommand::Help, MenuCommand::Settings,
                                                MenuCommand::OpenLog, MenuCommand::Exit}));
}

TEST_F(TrayMenuTest, StatusSubmenuHoldsTheIndicatorsWithTheirStartCaptions) {
  QAction* submenu = menu.Menu().findChild<QAction*>("statusMenuAction");
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->menu(), &menu.StatusMenu());
  EXPECT_EQ(Captions(menu.StatusMenu()),
            (std::vector<std::string>{"Каналы в своем INI", "Каналы в чужом INI", "-", "Соединение OPC",
                                      "Соединение TCP/IP", "Ошибка чтения TCP/IP", "Только посылка данных", "-",
                                      "Cтатус:", "Соединение с:"}));
  // Before any refresh these six indicator lines are disabled; the status and connection lines are
  // not checked here.
  for (const char* name : {"ownIniChannelsLine", "peerIniChannelsLine", "opcConnectionLine", "tcpConnectionLine",
                           "tcpReadErrorLine", "sendOnlyLine"}) {
    const QAction* line = menu.StatusMenu().findChild<QAction*>(name);
    ASSERT_NE(line, nullptr) << name;
    EXPECT_FALSE(line->isEnabled()) << name;
  }
}

TEST_F(TrayMenuTest, RefreshShowsTheLinesCaptionsAndEnabledStates) {
  StatusView view;
  view.statusFlags = 0x08;  // OPC connected
  view.peerHostName = "plant-b";
  // Only the first 15 characters of the status line are compared below, so whatever follows them
  // is left unchecked.
  menu.RefreshStatusLines(StatusLines(view, LocalTime{}));
  EXPECT_TRUE(menu.StatusMenu().findChild<QAction*>("opcConnectionLine")->isEnabled());
  // Only the OPC flag is set, so the TCP/IP line stays disabled.
  EXPECT_FALSE(menu.StatusMenu().findChild<QAction*>("tcpConnectionLine")->isEnabled());
  EXPECT_EQ(menu.StatusMenu().findChild<QAction*>("connectionLine")->text().toStdString(), "Соединение с: plant-b");
  EXPECT_EQ(menu.StatusMenu().findChild<QAction*>("statusLine")->text().left(15).toStdString(), "Статус: ведущий");
}

}  // namespace
}  // namespace velkaro::ui::qt
