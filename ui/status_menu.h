// The tray icon's pop-up menu: its fixed structure (captions, order, separators, the bold default
// item, the status submenu) and the texts and enabled states of the status submenu's lines.
//
// Captions are UTF-8 and exact, oddities included: "Cправка" and "Cтатус:" begin with a Latin C.
// The status lines change only when they are computed again (on every status change), not
// when the menu opens. Pure functions of their arguments and the process's LC_TIME locale (the
// running time uses its long time format); any thread, while nobody changes the locale.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "ui/status_view.h"

namespace velkaro::ui {

enum class MenuCommand { None, About, Help, Settings, OpenLog, Exit };

enum class MenuEntryKind { Command, Separator, StatusSubmenu };

// One entry of the pop-up menu. name is the object name the drawn menu gives the entry.
struct MenuEntry {
  MenuEntryKind kind;
  std::string_view caption;
  MenuCommand command;
  bool isDefault;  // drawn bold; the command a double click on the icon runs
  std::string_view name;
};

// The pop-up menu, top to bottom: "О программе", "Cправка", separator, "Настройки" (default),
// separator, the submenu "Состояние", "Открыть протокол", separator, "Выход".
std::span<const MenuEntry> TrayMenuEntries();

// One line of the submenu "Состояние": an indicator without a command, greyed when its state
// does not hold, or a separator.
struct StatusLine {
  bool separator = false;
  std::string caption;
  bool enabled = false;
  std::string_view name;
};

// The submenu as it stands before the first status change: the indicators greyed (no state
// holds yet), the captions "Cтатус:" and "Соединение с:".
std::vector<StatusLine> InitialStatusLines();

// The submenu for view at now: "Каналы в своем INI", "Каналы в чужом INI", separator,
// "Соединение OPC", "Соединение TCP/IP", "Ошибка чтения TCP/IP", "Только посылка данных"
// (each enabled exactly when its status bit, or NoQuery, holds), separator, the status caption
// (StatusCaption) and "Соединение с: " followed by the peer's host name.
std::vector<StatusLine> StatusLines(const StatusView& view, LocalTime now);

// "Статус: ведущий" when ownUptime ≥ peerUptime, else "Статус: ведомый".
std::string_view RoleText(double ownUptime, double peerUptime);

// Role text, ": в работе ", the whole days between now and startTime (absolute difference,
// truncated), " дней " and the rest of that difference in hours, minutes and seconds in the
// locale's long time format (%X).
std::string StatusCaption(const StatusView& view, LocalTime now);

}  // namespace velkaro::ui
