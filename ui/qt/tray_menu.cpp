/*
 * Builds the QMenu from TrayMenuEntries in order, then gives the status submenu one QAction per
 * initial status line and keeps them in statusActions_, so that RefreshStatusLines updates them by
 * position.
 */
#include "ui/qt/tray_menu.h"

namespace velkaro::ui::qt {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TrayMenu::TrayMenu(std::function<void(MenuCommand)> onCommand) {
  menu_.setObjectName("trayMenu");
  for (const MenuEntry& entry : TrayMenuEntries()) {
    switch (entry.kind) {
      case MenuEntryKind::Separator:
        menu_.addSeparator();
        break;
      case MenuEntryKind::StatusSubmenu:
        // The status lines are added after this loop, so TrayMenuEntries must hold a StatusSubmenu
        // entry for statusMenu_ to be set.
        statusMenu_ = menu_.addMenu(Text(entry.caption));
        statusMenu_->setObjectName(Text(entry.name));
        statusMenu_->menuAction()->setObjectName(Text(entry.name) + "Action");
        break;
      case MenuEntryKind::Command: {
        QAction* action = menu_.addAction(Text(entry.caption));
        action->setObjectName(Text(entry.name));
        const MenuCommand command = entry.command;
        QObject::connect(action, &QAction::triggered, &menu_, [onCommand, command] { onCommand(command); });
        if (entry.isDefault) {
          QFont bold = action->font();
          bold.setBold(true);
          action->setFont(bold);
          menu_.setDefaultAction(action);
        }
        break;
      }
    }
  }
  for (const StatusLine& line : InitialStatusLines()) {
    // Separators get an entry too, so index i of statusActions_ matches line i of every lines
    // vector.
    QAction* action = line.separator ? statusMenu_->addSeparator() : statusMenu_->addAction(QString());
    if (!line.separator) action->setObjectName(Text(line.name));
    statusActions_.push_back(action);
  }
  RefreshStatusLines(InitialStatusLines());
}

void TrayMenu::RefreshStatusLines(const std::vector<StatusLine>& lines) {
  // Stops at the shorter list, so extra lines are ignored and actions beyond a short vector keep
  // their text; separator lines change nothing.
  for (size_t i = 0; i < lines.size() && i < statusActions_.size(); ++i) {
    if (lines[i].separator) continue;
    statusActions_[i]->setText(Text(lines[i].caption));
    statusActions_[i]->setEnabled(lines[i].enabled);
  }
}

}  // namespace velkaro::ui::qt
