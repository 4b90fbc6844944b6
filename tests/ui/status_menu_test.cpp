/*
 * Tests the text side of the tray menu: the fixed top-level entries, the ten lines of the status
 * submenu, and how a StatusView plus the current local time become their captions and enabled
 * states. Each test fills a StatusView by hand, calls StatusLines, StatusCaption or RoleText, and
 * compares the captions as UTF-8 strings. The fixture sets the C locale for LC_TIME before every
 * test, because the running time's hh:mm:ss part is formatted through it.
 */
#include "ui/status_menu.h"

#include <gtest/gtest.h>

#include <clocale>

#include "gateway/gateway_state.h"

namespace velkaro::ui {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A fixed local instant at eight in the morning that the running-time tests measure from, so each
// caption depends only on the offset added to or taken from it.
const LocalTime kStart = LocalTime{local_days{2026y / December / 13}} + 8h;

class StatusMenuTest : public testing::Test {
 protected:
  // The long time format of the "C" locale: 02:05:09.
  void SetUp() override { std::setlocale(LC_TIME, "C"); }
};

// Flattens status lines to one string each, with "-" for a separator, so that a whole submenu
// compares in one EXPECT_EQ.
std::vector<std::string> Captions(const std::vector<StatusLine>& lines) {
  std::vector<std::string> captions;
  for (const StatusLine& line : lines) captions.push_back(line.separator ? "-" : line.caption);
  return captions;
}

// The top-level menu has nine entries, three of them separators, and exactly one default entry,
// "Настройки".
TEST_F(StatusMenuTest, MenuHasItsCaptionsInOrderWithTheBoldDefault) {
  std::vector<std::string> captions;
  std::vector<std::string> defaults;
  for (const MenuEntry& entry : TrayMenuEntries()) {
    captions.emplace_back(entry.kind == MenuEntryKind::Separator ? "-" : entry.caption);
    if (entry.isDefault) defaults.emplace_back(entry.caption);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"О программе", "Cправка", "-", "Настройки", "-", "Состояние",
                                                "Открыть протокол", "-", "Выход"}));
  EXPECT_EQ(defaults, std::vector<std::string>{"Настройки"});
  // Entry 1 must begin with a Latin C: a Cyrillic С is two bytes in UTF-8, so substr(0, 1) equals
  // "C" only for the Latin letter.
  EXPECT_EQ(TrayMenuEntries()[1].caption.substr(0, 1), "C") << "Latin C";
  // Entry 5, "Состояние", is the submenu that holds the status lines and carries no command.
  EXPECT_EQ(TrayMenuEntries()[5].kind, MenuEntryKind::StatusSubmenu);
}

// Only Command entries carry a command; separators and the status submenu are skipped, which
// leaves five commands in menu order.
TEST_F(StatusMenuTest, EachCommandHasItsEntry) {
  std::vector<MenuCommand> commands;
  for (const MenuEntry& entry : TrayMenuEntries())
    if (entry.kind == MenuEntryKind::Command) commands.push_back(entry.command);
  EXPECT_EQ(commands, (std::vector<MenuCommand>{MenuCommand::About, MenuCommand::Help, MenuCommand::Settings,
                                                MenuCommand::OpenLog, MenuCommand::Exit}));
}

TEST_F(StatusMenuTest, InitialSubmenuShowsThePlaceholderCaptionsAndNothingHolding) {
  const auto lines = InitialStatusLines();
  EXPECT_EQ(Captions(lines),
            (std::vector<std::string>{"Каналы в своем INI", "Каналы в чужом INI", "-", "Соединение OPC",
                                      "Соединение TCP/IP", "Ошибка чтения TCP/IP", "Только посылка данных", "-",
                                      "Cтатус:", "Соединение с:"}));
  // The first seven lines are the six indicators and the separator between them; none of them may
  // start enabled.
  for (size_t i = 0; i < 7; ++i) EXPECT_FALSE(lines[i].enabled) << lines[i].caption;
  // Same single-byte check as for "Cправка": the "Cтатус:" line must start with a Latin C.
  EXPECT_EQ(lines[8].caption.substr(0, 1), "C") << "Latin C";
}

// One row of the enabled table: the status byte and the NoQuery flag in, and the six indicators'
// expected enabled states out, in menu order without the separator.
struct EnabledCase {
  uint8_t flags;
  bool noQuery;
  std::array<bool, 6> enabled;  // own INI, peer INI, OPC, TCP/IP, read error, send only
};

constexpr uint8_t kOwnIni = Bit(StatusFlag::OwnIniChannels);
constexpr uint8_t kPeerIni = Bit(StatusFlag::PeerIniChannels);
constexpr uint8_t kTcp = Bit(StatusFlag::TcpConnected);
constexpr uint8_t kOpc = Bit(StatusFlag::OpcConnected);
constexpr uint8_t kReadError = Bit(StatusFlag::TcpReadError);

// Each flag alone enables only its own line, and noQuery alone enables only "Только посылка
// данных". The last row sets three flags together with noQuery, and peer INI and read error stay
// off because their bits are clear.
constexpr EnabledCase kEnabledCases[] = {
    {0, false, {false, false, false, false, false, false}},
    {kOwnIni, false, {true, false, false, false, false, false}},
    {kPeerIni, false, {false, true, false, false, false, false}},
    {kOpc, false, {false, false, true, false, false, false}},
    {kTcp, false, {false, false, false, true, false, false}},
    {kReadError, false, {false, false, false, false, true, false}},
    {0, true, {false, false, false, false, false, true}},
    {kOwnIni | kTcp | kOpc, true, {true, false, true, true, false, true}},
};

TEST_F(StatusMenuTest, IndicatorsAreEnabledExactlyWhenTheirStateHolds) {
  for (const EnabledCase& c : kEnabledCases) {
    StatusView view;
    view.statusFlags = c.flags;
    view.noQuery = c.noQuery;
    // The start time is left as constructed, because only the enabled states are compared here.
    const auto lines = StatusLines(view, kStart);
    // Indices 0, 1, 3, 4, 5 and 6 skip the separator at index 2, so they line up with
    // EnabledCase::enabled.
    const std::array<bool, 6> enabled{lines[0].enabled, lines[1].enabled, lines[3].enabled,
                                      lines[4].enabled, lines[5].enabled, lines[6].enabled};
    EXPECT_EQ(enabled, c.enabled) << "flags " << int{c.flags} << " NoQuery " << c.noQuery;
    EXPECT_TRUE(lines[2].separator);
    EXPECT_TRUE(lines[7].separator);
  }
}

// RoleText takes the own uptime first and the peer's second. The result is ведущий whenever the
// own uptime is at least the peer's, both zero included, and ведомый only when the peer has run
// longer, as with 4999 against 5000.
TEST_F(StatusMenuTest, RoleIsMasterUnlessThePeerRunsLonger) {
  EXPECT_EQ(RoleText(0, 0), "Статус: ведущий");
  EXPECT_EQ(RoleText(5000, 5000), "Статус: ведущий");
  EXPECT_EQ(RoleText(5001, 5000), "Статус: ведущий");
  EXPECT_EQ(RoleText(4999, 5000), "Статус: ведомый");
}

TEST_F(StatusMenuTest, StatusCaptionShowsRoleDaysAndRunningTime) {
  StatusView view;
  view.startTime = kStart;
  view.peerHostName = "host-b";
  // Now is 1 day 2 h 5 min 9.7 s after the start. The caption shows 1 day and 02:05:09, so the 700
  // ms are dropped, not rounded up.
  const auto lines = StatusLines(view, kStart + days{1} + 2h + 5min + 9s + 700ms);
  // With the uptimes left as constructed, the role shown is ведущий, and the peer's name follows
  // "Соединение с: " in the last line.
  EXPECT_EQ(lines[8].caption, "Статус: ведущий: в работе 1 дней 02:05:09");
  EXPECT_EQ(lines[9].caption, "Соединение с: host-b");
}

// An own uptime of 1000 below the peer's 90000 makes the role ведомый.
TEST_F(StatusMenuTest, SlaveCaptionAndAStartTimeAfterNowCountTheDifference) {
  StatusView view;
  view.startTime = kStart;
  view.ownUptime = 1000;
  view.peerUptime = 90000;
  EXPECT_EQ(StatusCaption(view, kStart + 59s), "Статус: ведомый: в работе 0 дней 00:00:59");
  // Now lies 3 days and 1 hour before the start. The caption shows that distance as 3 дней
  // 01:00:00, not as a negative time.
  EXPECT_EQ(StatusCaption(view, kStart - days{3} - 1h), "Статус: ведомый: в работе 3 дней 01:00:00");
}

// The peer's name is held in Windows-1251 bytes, and the caption must carry it converted to UTF-8.
TEST_F(StatusMenuTest, PeerHostNameIsShownAsUtf8) {
  StatusView view;
  view.peerHostName = "\xF5\xEE\xF1\xF2";  // "хост" in Windows-1251
  EXPECT_EQ(StatusLines(view, kStart)[9].caption, "Соединение с: хост");
}

}  // namespace
}  // namespace velkaro::ui
