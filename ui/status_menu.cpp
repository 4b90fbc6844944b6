/*
 * Builds the tray pop-up menu's fixed entry table and the lines of its status submenu. kMenu is a
 * compile-time table handed out as a span. Lines assembles the ten submenu lines from the status
 * bits, the NoQuery setting and two captions. InitialStatusLines fills those captions with
 * placeholders; StatusLines fills them with StatusCaption's role and running time and with the
 * peer's host name. StatusCaption splits the running time into whole days and a time of day that
 * strftime formats.
 */
#include "ui/status_menu.h"

#include <array>
#include <chrono>
#include <ctime>

#include "base/text_encoding.h"
#include "gateway/gateway_state.h"

namespace velkaro::ui {

namespace {

// The table's order is the menu's order, top to bottom; separators carry empty captions and names,
// and only "Настройки" has isDefault set.
constexpr std::array kMenu{
    MenuEntry{MenuEntryKind::Command, "О программе", MenuCommand::About, false, "aboutAction"},
    MenuEntry{MenuEntryKind::Command, "Cправка", MenuCommand::Help, false, "helpAction"},
    MenuEntry{MenuEntryKind::Separator, "", MenuCommand::None, false, ""},
    MenuEntry{MenuEntryKind::Command, "Настройки", MenuCommand::Settings, true, "settingsAction"},
    MenuEntry{MenuEntryKind::Separator, "", MenuCommand::None, false, ""},
    MenuEntry{MenuEntryKind::StatusSubmenu, "Состояние", MenuCommand::None, false, "statusMenu"},
    MenuEntry{MenuEntryKind::Command, "Открыть протокол", MenuCommand::OpenLog, false, "openLogAction"},
    MenuEntry{MenuEntryKind::Separator, "", MenuCommand::None, false, ""},
    MenuEntry{MenuEntryKind::Command, "Выход", MenuCommand::Exit, false, "exitAction"},
};

// An indicator is never a separator; holds becomes its enabled state, so a state that does not
// hold shows greyed.
StatusLine Indicator(std::string_view caption, bool holds, std::string_view name) {
  return StatusLine{false, std::string(caption), holds, name};
}

StatusLine Separator() { return StatusLine{true, "", false, ""}; }

constexpr std::string_view kStatusName = "statusLine";
constexpr std::string_view kConnectionName = "connectionLine";

// The last two lines are enabled whatever the flags, and their captions are moved in rather than
// copied.
std::vector<StatusLine> Lines(uint8_t flags, bool noQuery, std::string statusCaption,
                              std::string connectionCaption) {
  return {
      Indicator("Каналы в своем INI", Has(flags, StatusFlag::OwnIniChannels), "ownIniChannelsLine"),
      Indicator("Каналы в чужом INI", Has(flags, StatusFlag::PeerIniChannels), "peerIniChannelsLine"),
      Separator(),
      Indicator("Соединение OPC", Has(flags, StatusFlag::OpcConnected), "opcConnectionLine"),
      Indicator("Соединение TCP/IP", Has(flags, StatusFlag::TcpConnected), "tcpConnectionLine"),
      Indicator("Ошибка чтения TCP/IP", Has(flags, StatusFlag::TcpReadError), "tcpReadErrorLine"),
      Indicator("Только посылка данных", noQuery, "sendOnlyLine"),
      Separator(),
      StatusLine{false, std::move(statusCaption), true, kStatusName},
      StatusLine{false, std::move(connectionCaption), true, kConnectionName},
  };
}

// The long time format of the locale for a time of day; UTF-8 in a UTF-8 locale.
std::string LongTimeText(std::chrono::hh_mm_ss<std::chrono::seconds> time) {
  // Zero-initialised so the fields %X does not use hold defined values; tm_mday must lie in 1..31,
  // and tm_isdst -1 marks daylight saving as unknown.
  std::tm tm{};
  tm.tm_hour = static_cast<int>(time.hours().count());
  tm.tm_min = static_cast<int>(time.minutes().count());
  tm.tm_sec = static_cast<int>(time.seconds().count());
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  char buffer[128];
  // strftime returns 0 when the text and its terminating zero do not fit in 128 bytes, which
  // yields an empty string; otherwise the count excludes the zero.
  return std::string(buffer, std::strftime(buffer, sizeof buffer, "%X", &tm));
}

}  // namespace

std::span<const MenuEntry> TrayMenuEntries() { return kMenu; }

std::vector<StatusLine> InitialStatusLines() {
  // Flags 0 and noQuery false grey all seven indicators.
  return Lines(0, false, "Cтатус:", "Соединение с:");
}

std::vector<StatusLine> StatusLines(const StatusView& view, LocalTime now) {
  // The host name is converted from Windows-1251 so that the whole caption is UTF-8.
  return Lines(view.statusFlags, view.noQuery, StatusCaption(view, now),
               "Соединение с: " + Utf8From1251(view.peerHostName));
}

std::string_view RoleText(double ownUptime, double peerUptime) {
  // Ties count as leading, so two zero uptimes before the peer's first valid frame give "ведущий".
  return ownUptime >= peerUptime ? "Статус: ведущий" : "Статус: ведомый";
}

std::string StatusCaption(const StatusView& view, LocalTime now) {
  using namespace std::chrono;
  // The absolute difference keeps the duration non-negative even when startTime lies after now;
  // fractions of a second are dropped, so 1 day 2 h 3 min 4.7 s becomes 93784 s.
  const auto running = floor<seconds>(now >= view.startTime ? now - view.startTime : view.startTime - now);
  // On a non-negative duration floor truncates: 93784 s gives 1 day and leaves 7384 s, which is
  // 02:03:04. That remainder stays under 24 hours, so tm_hour stays in range.
  const auto wholeDays = floor<days>(running);
  return std::string(RoleText(view.ownUptime, view.peerUptime)) + ": в работе " +
         std::to_string(wholeDays.count()) + " дней " + LongTimeText(hh_mm_ss{running - wholeDays});
}

}  // namespace velkaro::ui
