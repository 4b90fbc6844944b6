/*
 * Tests TrayMenu's item layout through helpers that read a menu back as captions, with "-"
 * standing for each separator, or as items with their identifier, submenu, greyed and default
 * states. The tests cover the main menu's order and default item, the mapping between items and
 * MenuCommand values, and the status submenu before and after RefreshStatusLines fills it from a
 * StatusView.
 */
#include "ui/win32/tray_menu.h"

#include <gtest/gtest.h>

#include "tests/ui/win32/menu_items.h"

namespace velkaro::ui::win32 {
namespace {

using test::MenuCaptions;
using test::MenuItems;

TEST(TrayMenuTest, HasTheCaptionsInOrderWithSeparatorsAndTheSubmenu) {
  TrayMenu menu;
  EXPECT_EQ(MenuCaptions(menu.Menu()), (std::vector<std::string>{"О программе", "Cправка", "-", "Настройки", "-",
                                                                  "Состояние", "Открыть протокол", "-", "Выход"}));
  EXPECT_EQ(MenuCaptions(menu.Menu())[1].substr(0, 1), "C") << "Latin C";
  // Index 5, "Состояние", opens the same menu handle that StatusMenu returns.
  EXPECT_EQ(MenuItems(menu.Menu())[5].submenu, menu.StatusMenu());
}

TEST(TrayMenuTest, SettingsIsTheBoldDefaultItem) {
  TrayMenu menu;
  // With FALSE, GetMenuDefaultItem returns the default item's identifier rather than its position.
  EXPECT_EQ(GetMenuDefaultItem(menu.Menu(), FALSE, 0), TrayMenu::CommandId(MenuCommand::Settings));
  // Every item is checked, so no second item may carry the default mark.
  for (const test::MenuItem& item : MenuItems(menu.Menu())) EXPECT_EQ(item.isDefault, item.caption == "Настройки") << item.caption;
}

TEST(TrayMenuTest, EachCommandHasItsIdentifier) {
  TrayMenu menu;
  std::vector<MenuCommand> commands;
  // Separators and the submenu item are skipped, leaving only the items that issue commands.
  for (const test::MenuItem& item : MenuItems(menu.Menu()))
    if (item.caption != "-" && item.submenu == nullptr) commands.push_back(TrayMenu::CommandOf(item.id));
  EXPECT_EQ(commands, (std::vector<MenuCommand>{MenuCommand::About, MenuCommand::Help, MenuCommand::Settings,
                                                MenuCommand::OpenLog, MenuCommand::Exit}));
  // Identifier 0, which no command item uses here, maps to None.
  EXPECT_EQ(TrayMenu::CommandOf(0), MenuCommand::None);
}

TEST(TrayMenuTest, StatusSubmenuHoldsTheGreyedIndicatorsWithTheirStartCaptions) {
  TrayMenu menu;
  EXPECT_EQ(MenuCaptions(menu.StatusMenu()),
            (std::vector<std::string>{"Каналы в своем INI", "Каналы в чужом INI", "-", "Соединение OPC",
                                      "Соединение TCP/IP", "Ошибка чтения TCP/IP", "Только посылка данных", "-",
                                      "Cтатус:", "Соединение с:"}));
  const std::vector<test::MenuItem> lines = MenuItems(menu.StatusMenu());
  // Positions 2 and 7 are separators; the two text lines at 8 and 9 are not expected greyed.
  for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_TRUE(lines[i].greyed) << lines[i].caption;
  // No status line issues a command, so a click on one does nothing.
  for (const test::MenuItem& line : lines) EXPECT_EQ(TrayMenu::CommandOf(line.id), MenuCommand::None) << line.caption;
}

TEST(TrayMenuTest, RefreshShowsTheLinesCaptionsAndGreyedStates) {
  TrayMenu menu;
  StatusView view;
  view.statusFlags = 0x08 | 0x01;  // OPC connected, own channel lists
  // The host name carries an ampersand, and the caption is expected to hold it exactly as given.
  view.peerHostName = "plant-b & c";
  // A default LocalTime is enough because only the start of the status caption is compared.
  menu.RefreshStatusLines(StatusLines(view, LocalTime{}));
  const std::vector<test::MenuItem> lines = MenuItems(menu.StatusMenu());
  EXPECT_FALSE(lines[0].greyed);  // Каналы в своем INI
  EXPECT_TRUE(lines[1].greyed);   // Каналы в чужом INI
  EXPECT_FALSE(lines[3].greyed);  // Соединение OPC
  EXPECT_TRUE(lines[4].greyed);   // Соединение TCP/IP
  // rfind with position 0 only matches at the start, so this checks the caption's prefix and
  // leaves the time text after it free.
  EXPECT_EQ(lines[8].caption.rfind("Статус: ведущий: в работе ", 0), 0u) << lines[8].caption;
  EXPECT_EQ(lines[9].caption, "Соединение с: plant-b & c");

  view.statusFlags = 0x04;  // the peer link up, OPC gone
  menu.RefreshStatusLines(StatusLines(view, LocalTime{}));
  // The OPC line greys again once its flag is gone, so a refresh also clears what an earlier one
  // set.
  EXPECT_TRUE(MenuItems(menu.StatusMenu())[3].greyed);
  EXPECT_FALSE(MenuItems(menu.StatusMenu())[4].greyed);
}

}  // namespace
}  // namespace velkaro::ui::win32
