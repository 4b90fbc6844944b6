// The tray icon's pop-up menu, drawn from the model of ui/status_menu.h: the commands with their
// captions, the separators, "Настройки" as the bold default item, and the submenu "Состояние" of
// indicator lines, greyed where their state does not hold.
//
// A chosen command reaches the window the menu popped up for as WM_COMMAND with the command's
// identifier (CommandId). The status lines change only through RefreshStatusLines. Main thread
// only.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/status_menu.h"

namespace velkaro::ui::win32 {

class TrayMenu {
 public:
  TrayMenu();
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  HMENU Menu() const { return menu_; }
  HMENU StatusMenu() const { return statusMenu_; }

  // The menu item identifier of command, and back (MenuCommand::None for any other identifier).
  static UINT CommandId(MenuCommand command);
  static MenuCommand CommandOf(UINT id);

  // Shows lines in the submenu: captions and enabled states, in the submenu's fixed order.
  void RefreshStatusLines(const std::vector<StatusLine>& lines);

  // Pops the menu up at point for window, which comes to the foreground first so that the menu
  // closes when the user clicks elsewhere; returns when the menu has closed.
  void Popup(HWND window, POINT point) const;

 private:
  HMENU menu_;
  HMENU statusMenu_;
};

}  // namespace velkaro::ui::win32
