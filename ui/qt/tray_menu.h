// The tray icon's pop-up menu, drawn from the model of ui/status_menu.h: the commands with their
// captions, separators and the bold default item, and the submenu "Состояние" of indicators.
//
// Each entry's QAction carries the model's object name (the submenu's lines too), so that tests
// find them. Choosing a command calls onCommand. Main thread only.
#pragma once

#include <QMenu>
#include <functional>
#include <vector>

#include "ui/status_menu.h"

namespace velkaro::ui::qt {

class TrayMenu {
 public:
  explicit TrayMenu(std::function<void(MenuCommand)> onCommand);
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  QMenu& Menu() { return menu_; }
  QMenu& StatusMenu() { return *statusMenu_; }

  // Shows lines in the submenu: captions and enabled states, in the submenu's fixed order.
  void RefreshStatusLines(const std::vector<StatusLine>& lines);

 private:
  QMenu menu_;
  QMenu* statusMenu_ = nullptr;            // owned by menu_
  std::vector<QAction*> statusActions_;    // owned by statusMenu_, one per line
};

}  // namespace velkaro::ui::qt
